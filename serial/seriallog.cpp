#include "serial/seriallog.h"

Q_LOGGING_CATEGORY(lcSerial, "qtm830.serial", QtWarningMsg)
