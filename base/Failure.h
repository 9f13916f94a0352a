#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// A failure that ends the current command. Its message is the text the user sees, e.g.
// "Floating point division by zero" or "File not found"; lines already appended to the
// output log stay there.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view DivisionByZeroMessage = "Floating point division by zero";
inline constexpr std::string_view InvalidOperationMessage = "Invalid floating point operation";
inline constexpr std::string_view OverflowMessage = "Floating point overflow";
inline constexpr std::string_view RangeCheckMessage = "Range check error";
inline constexpr std::string_view OutOfMemoryMessage = "Out of memory";

// The text of a failure box: the message with "." appended when it is not empty and its last
// character sorts after "." in byte order: letters and digits do ("Range check error" ->
// "Range check error.", "I/O error 5" -> "I/O error 5."), "!" or ")" do not.
std::string FailureBoxText(std::string_view message);
