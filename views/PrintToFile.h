#pragma once

#include <functional>

class QPrinter;

// Prints with `print` (true when the printer could be opened). When the printer writes a PDF
// file (Print to File), the pages go to a private temporary file first and reach the chosen
// file through the one save of every file (WriteFileBytes): the file is replaced only by a
// complete print, and it keeps its owner, group, other names and attributes. A print that was
// aborted saves nothing. mayReplace is asked as WriteFile asks it. Returns print's answer;
// throws Failure when the file could not be saved.
bool PrintThroughSave(QPrinter& printer, const std::function<bool()>& print,
                      const std::function<bool()>& mayReplace = {});
