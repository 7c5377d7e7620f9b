#include "app/TarvolentSpinBoxStyle.h"

#include <QStyleFactory>

TarvolentSpinBoxStyle::TarvolentSpinBoxStyle()
{
    setBaseStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}
