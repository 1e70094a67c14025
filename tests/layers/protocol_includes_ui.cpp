// Must not compile: the protocol layer sees no window.
#include "ui/frmMain.h"
