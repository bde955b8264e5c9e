// Resource ids of Install.exe (install.rc).
#pragma once

#define IDD_INSTALL_DIALOG 102
#define IDC_STEP_LIST 1000
