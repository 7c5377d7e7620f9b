// Until the main window exists, the program shows the default guide, so the
// run command exercises the font, the guide model and the renderer end to end.
#include "guide/DrawingFont.h"
#include "guide/GuideRenderer.h"
#include "guide/GuideSettings.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
    QApplication::setApplicationName(QStringLiteral("TarvolentGuide"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    embeddedUiFont(QApplication::font());

    GuideSettings settings;
    settings.ensureCellColors();
    const QImage guide = renderGuideImage(settings, QImage(), QSize(), settings.logo_opacity);

    auto *label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(QPixmap::fromImage(guide.scaled(guide.size() / 2, Qt::KeepAspectRatio,
                                                     Qt::SmoothTransformation)));
    QScrollArea window;
    window.setWindowTitle(QStringLiteral("TarvolentGuide"));
    window.setWidget(label);
    window.setWidgetResizable(true);
    window.resize(1000, 640);
    window.show();
    return app.exec();
}
