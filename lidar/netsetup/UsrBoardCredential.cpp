#include "lidar/netsetup/UsrBoardCredential.h"

#include <QSettings>

namespace {

// The boards' factory value.
constexpr const char *kFactoryCredential = "qzvek";

}  // namespace

QString usrBoardDefaultCredential()
{
    return QSettings().value(QLatin1String(kUsrBoardCredentialKey), QLatin1String(kFactoryCredential)).toString();
}
