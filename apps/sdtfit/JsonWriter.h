#pragma once

// The writer of sdtfit's JSON documents (SdtfitJson.cpp), kept apart from what it writes.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <concepts>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// The document is written straight into its string, top down like the report: a file of many
// conditions has millions of numbers, and building a document tree of them first cost several
// times the fit itself. Numbers and strings are written exactly as nlohmann's serializer writes
// them (its shortest round-trip doubles, "200.0" for a whole double, null for one that is not
// finite; its escaping, with bytes that are not UTF-8 replaced), so the output is the same as
// dumping an ordered_json document. Written to a stream, the text passes through a small
// buffer: a document of a hundred thousand conditions is tens of megabytes, and holding it whole
// cost more in page faults and copies than writing it.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out, std::ostream* sink = nullptr)
        : out_(out)
        , sink_(sink)
    {
    }

    // Hands what is buffered to the stream.
    void Flush()
    {
        if (!sink_)
            return;
        sink_->write(out_.data(), static_cast<std::streamsize>(out_.size()));
        out_.clear();
    }

    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }

    // Keys are this program's own ASCII words, which need no escaping.
    JsonWriter& Key(std::string_view key)
    {
        // Comma, quoted key and colon in one piece: a document has millions of keys.
        std::array<char, 64> buffer;
        char* p = buffer.data();
        if (Separator())
            *p++ = ',';
        *p++ = '"';
        if (key.size() > buffer.size() - 4) {
            out_.append(buffer.data(), static_cast<std::size_t>(p - buffer.data()));
            out_ += key;
            out_ += "\":";
        } else {
            p = std::copy(key.begin(), key.end(), p);
            *p++ = '"';
            *p++ = ':';
            out_.append(buffer.data(), static_cast<std::size_t>(p - buffer.data()));
        }
        afterKey_ = true;
        return *this;
    }

    // A key that is the user's text (a column of a trial file), escaped as a string is.
    JsonWriter& TextKey(std::string_view key)
    {
        Separate();
        out_ += nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        out_ += ':';
        afterKey_ = true;
        return *this;
    }

    void Number(double value)
    {
        if (!std::isfinite(value)) {
            Null();
            return;
        }
        // nlohmann's own formatting of a double, with the comma before it; 64 bytes is what its
        // serializer gives it.
        std::array<char, 65> buffer;
        char* p = buffer.data();
        if (Separator())
            *p++ = ',';
        const char* end = nlohmann::detail::to_chars(p, buffer.data() + buffer.size(), value);
        out_.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    }

    void Number(const std::optional<double>& value)
    {
        if (value)
            Number(*value);
        else
            Null();
    }

    template <std::integral Int>
    requires(!std::same_as<Int, bool>) void Integer(Int value)
    {
        std::array<char, 24> buffer;
        char* p = buffer.data();
        if (Separator())
            *p++ = ',';
        const auto result = std::to_chars(p, buffer.data() + buffer.size(), value);
        out_.append(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    }

    void Bool(bool value)
    {
        Separate();
        out_ += value ? "true" : "false";
    }

    void Null()
    {
        Separate();
        out_ += "null";
    }

    void String(std::string_view text)
    {
        Separate();
        out_ += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

    void OptionalString(const std::optional<std::string>& text)
    {
        if (text)
            String(*text);
        else
            Null();
    }

    // A note that is null when there is none.
    void Note(const std::string& text)
    {
        if (text.empty())
            Null();
        else
            String(text);
    }

    void Numbers(std::span<const double> values)
    {
        BeginArray();
        for (double value : values)
            Number(value);
        EndArray();
    }

private:
    // Whether a comma comes before the next member or element: before every one but the first
    // of its object or array, and never between a key and its value.
    bool Separator()
    {
        if (sink_ && out_.size() >= SpillSize)
            Flush();
        if (afterKey_) {
            afterKey_ = false;
            return false;
        }
        if (depth_ == 0)
            return false;
        const bool comma = hasItem_[depth_ - 1];
        hasItem_[depth_ - 1] = true;
        return comma;
    }

    void Separate()
    {
        if (Separator())
            out_ += ',';
    }

    void Open(char bracket)
    {
        Separate();
        out_ += bracket;
        if (depth_ == hasItem_.size())
            throw std::logic_error("JSON nested too deeply");
        hasItem_[depth_++] = false;
    }

    void Close(char bracket)
    {
        out_ += bracket;
        --depth_;
    }

    static constexpr std::size_t SpillSize = 1 << 16;

    std::string& out_;
    std::ostream* sink_;
    // The documents nest six deep at most.
    std::array<bool, 16> hasItem_ {};
    std::size_t depth_ = 0;
    bool afterKey_ = false;
};
