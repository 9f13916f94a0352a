#pragma once

#include <streambuf>
#include <string>

// A stream buffer between sdtfit and a standard stream. It remembers why the first write that
// failed failed (errno at that moment: a batch reads and converts many files afterwards, and
// those calls change errno), and, where the stream is a terminal, shows control characters as
// escapes, so that a title cannot move the cursor, retitle the terminal or ring its bell. Files
// and pipes get the bytes as they are.
class GuardedOutput : public std::streambuf {
public:
    enum class Controls { Kept, Escaped };

    // `allowed` lists the control characters that pass unescaped besides the line feed (the
    // carriage return of a progress bar on standard error).
    GuardedOutput(std::streambuf& target, Controls controls, std::string allowed = "\t");

    bool Failed() const { return failed_; }
    // The errno of the first failed write, 0 when none failed or it gave none.
    int ErrorNumber() const { return errorNumber_; }

    // The escape of a control byte: "\x1B" for C0 controls and DEL.
    static std::string Escape(unsigned char byte);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    bool Forward(const char* text, std::streamsize count);
    bool Shown(unsigned char byte) const;
    void NoteFailure();

    std::streambuf& target_;
    Controls controls_;
    std::string allowed_;
    bool failed_ = false;
    int errorNumber_ = 0;
};
