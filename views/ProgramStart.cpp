/*
 * Makes the QApplication with a message handler of its own installed, so that a failed platform
 * start ends in one line on standard error. Messages that arrive during construction are stored in
 * a single static state. If construction returns, the earlier handler is put back and receives
 * them in order; if Qt reports a fatal platform failure, the stored messages and the environment
 * supply the reason and the process exits.
 */
#include "views/ProgramStart.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What Qt says while the application object is made: held back, so that a start that fails
// says one thing, and passed on once the start has succeeded.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

struct StartState {
    const char* program = "";
    QByteArray platform; // named with -platform or QT_QPA_PLATFORM; empty: Qt's default
    QtMessageHandler previous = nullptr;
    std::vector<HeldMessage> held;
};

// Static because a Qt message handler is a plain function and can be given no context of its own.
StartState& State()
{
    static StartState state;
    return state;
}

// A variable set to an empty value counts as not set.
bool Named(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// Why the window system could not be reached, as far as Qt's messages and the environment tell.
std::string Reason()
{
    // The most specific reason wins: a display that refused, then no display at all, then the
    // plugin by name.
    const StartState& state = State();
    const QString noConnection = "could not connect to display ";
    for (const HeldMessage& m : state.held)
        if (m.text.startsWith(noConnection) && m.text.size() > noConnection.size())
            return m.text.toStdString();
    if (state.platform.isEmpty() && !Named("DISPLAY") && !Named("WAYLAND_DISPLAY"))
        return "no display is set (neither DISPLAY nor WAYLAND_DISPLAY); start it in a desktop "
               "session, or use sdtfit for the reports without a window";
    QString plugin = QString::fromLocal8Bit(state.platform);
    const QString notLoaded = "Could not load the Qt platform plugin \"";
    // The name ends at the next quote: a message going on with xcb" in "" yields xcb. The last
    // such message wins.
    for (const HeldMessage& m : state.held)
        if (m.text.startsWith(notLoaded))
            plugin = m.text.mid(notLoaded.size()).section('"', 0, 0);
    if (plugin.isEmpty())
        return "Qt's platform plugin could not be started";
    return "Qt's platform plugin \"" + plugin.toStdString() + "\" could not be started";
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    StartState& state = State();
    if (type == QtFatalMsg && text.contains("platform plugin")) {
        std::fprintf(stderr, "%s: the window system could not be reached: %s\n", state.program,
                     Reason().c_str());
        std::fflush(stderr);
        // Ends the process inside the handler, because Qt aborts once a fatal message's handler
        // returns. _Exit need not flush streams, hence the fflush before it.
        std::_Exit(1);
    }
    if (type == QtFatalMsg) {
        // Any other fatal failure goes its way.
        qInstallMessageHandler(state.previous);
        // The earlier handler must be back first, or this call would come straight back here.
        qt_message_output(type, context, text);
        return;
    }
    // The category is copied, since the context is only good during the call.
    state.held.push_back(
        { type, QByteArray(context.category ? context.category : "default"), text });
}

bool AsksForHelpOrVersion(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0)
            return false;
        for (const char* option : { "-h", "--help", "-?", "--help-all", "-v", "--version" })
            if (std::strcmp(a, option) == 0)
                return true;
    }
    return false;
}

QByteArray NamedPlatform(int argc, char** argv)
{
    // Stops one short of the end, so a final -platform without a value is ignored and the
    // environment decides.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return argv[i + 1];
    return qgetenv("QT_QPA_PLATFORM");
}

} // namespace

std::unique_ptr<QApplication> StartApplication(int& argc, char** argv, const char* program)
{
    StartState& state = State();
    state.program = program;
    // Must come before the platform is read below and before Qt reads the variable.
    if (AsksForHelpOrVersion(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Read before QApplication is constructed, which removes the options it recognises from argv.
    state.platform = NamedPlatform(argc, argv);
    state.previous = qInstallMessageHandler(HoldMessage);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(state.previous);
    for (const HeldMessage& m : state.held)
        qt_message_output(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.constData()),
                          m.text);
    state.held.clear();
    return app;
}
