/*
 * Looks up the program's title and help file name as dynamic properties of the application object,
 * yielding an empty string when there is no such object.
 */
#include "views/ApplicationInfo.h"

#include <QCoreApplication>
#include <QVariant>

namespace {

QString ApplicationProperty(const char* name)
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application ? application->property(name).toString() : QString();
}

} // namespace

QString ApplicationTitle()
{
    return ApplicationProperty(ApplicationTitleProperty);
}

QString HelpFileName()
{
    return ApplicationProperty(HelpFileProperty);
}
