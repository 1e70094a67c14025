#include "master/masterlog.h"

Q_LOGGING_CATEGORY(lcMaster, "qtm830.master", QtWarningMsg)
