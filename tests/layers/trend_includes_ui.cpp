// Must not compile: the trend engine has no widgets.
#include "ui/frmMain.h"
