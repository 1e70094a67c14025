// Must not compile: the command-line program sees no window.
#include "ui/frmMain.h"
