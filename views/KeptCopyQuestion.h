#pragma once

#include "shell/KeptCopies.h"

#include <QString>

#include <cstdint>
#include <vector>

class QWidget;

enum class KeptCopyChoice { KeptCopy, FileAsItIs, Cancel };

// Asks what to open of a data file beside which a save that did not end left copies of the text
// it had before (copies newest first, as LeftOverCopies gives them; the file holds fileBytes
// now): the newest copy, or the file as it is, or nothing. The box (KeptCopyQuestion) has the
// caption given, and says that the copies stay beside the file until the data are saved to it.
KeptCopyChoice AskAboutKeptCopy(QWidget* parent, const QString& caption, const QString& file,
                                const std::vector<KeptCopy>& copies, std::int64_t fileBytes);
