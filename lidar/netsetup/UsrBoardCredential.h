#pragma once
// The credential USR-K2/K7 boards leave the factory with, which pre-fills the board dialog's
// user name and password. It is a setting of the installation, so boards delivered with
// another one need no new build; nothing the user types is ever written back.
#include <QString>

// The settings key under which an installation keeps its boards' credential.
inline constexpr const char *kUsrBoardCredentialKey = "lidar/usrBoardDefaultCredential";

QString usrBoardDefaultCredential();
