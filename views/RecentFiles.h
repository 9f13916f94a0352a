#pragma once

#include <QString>
#include <QStringList>

// The data files a program opened or saved last, newest first, and the folder its file dialogs
// open in, kept in the application's settings (QSettings) between sessions.
class RecentFiles {
public:
    static constexpr int MaxFiles = 8;

    static QStringList Files();
    // Puts the file first (once) and remembers its folder.
    static void Add(const QString& path);
    static void Remove(const QString& path);
    static void Clear();

    // The folder of the file chosen last in any of the program's file dialogs, or the empty text.
    static QString LastFolder();
    static void SetLastFolder(const QString& folder);
};
