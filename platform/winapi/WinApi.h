// The Win32 calls the suite was written against, as thin functions over Qt and POSIX.
#pragma once

#include "WinTypes.h"
#include "WinGdi.h"
#include "WinShell.h"
#include "WinSock.h"
#include "WinSystem.h"
