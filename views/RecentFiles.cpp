/*
 * Keeps the list of files and the last folder under two separate settings keys, reading and
 * writing them afresh at each call.
 */
#include "views/RecentFiles.h"

#include <QFileInfo>
#include <QSettings>

namespace {

constexpr const char* FilesKey = "RecentFiles/files";
constexpr const char* FolderKey = "RecentFiles/lastFolder";

} // namespace

QStringList RecentFiles::Files()
{
    return QSettings().value(FilesKey).toStringList();
}

void RecentFiles::Add(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList files = Files();
    // Removing before prepending moves a known file to the front instead of listing it twice.
    files.removeAll(absolute);
    files.prepend(absolute);
    while (files.size() > MaxFiles)
        files.removeLast();
    QSettings settings;
    settings.setValue(FilesKey, files);
    settings.setValue(FolderKey, QFileInfo(absolute).absolutePath());
}

void RecentFiles::Remove(const QString& path)
{
    QStringList files = Files();
    // Matches the exact text, so pass the absolute path as Add stored it.
    files.removeAll(path);
    QSettings().setValue(FilesKey, files);
}

void RecentFiles::Clear()
{
    // The last folder stays.
    QSettings().remove(FilesKey);
}

QString RecentFiles::LastFolder()
{
    return QSettings().value(FolderKey).toString();
}

void RecentFiles::SetLastFolder(const QString& folder)
{
    QSettings().setValue(FolderKey, folder);
}
