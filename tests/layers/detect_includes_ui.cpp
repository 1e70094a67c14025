// Must not compile: the module finder has no widgets.
#include "ui/frmMain.h"
