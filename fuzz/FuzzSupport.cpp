#include "fuzz/FuzzSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>

namespace fuzzsupport {

namespace {
int argcOfApplication = 1;
char nameOfApplication[] = "fuzz";
char *argvOfApplication[] = {nameOfApplication, nullptr};
}  // namespace

// Made once; the harness process never ends it.
void ensureCoreApplication()
{
    if (!QCoreApplication::instance())
        new QCoreApplication(argcOfApplication, argvOfApplication);
}

void ensureGuiApplication()
{
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argcOfApplication, argvOfApplication);
    }
}

}  // namespace fuzzsupport

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Warnings about rejected input would drown the fuzzer's own output; fatal ones still end
    // the run.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            std::abort();
        }
    });
    if (fuzzSetUp)
        fuzzSetUp();
    return 0;
}
