#pragma once
// What the user is told when a login fails because the network library has
// no valid device key (error 174 of a login): which file, what is wrong with
// it as it stands now, and that the client reads the key only at start.
#include <QString>

QString DeviceKeyProblemText();
