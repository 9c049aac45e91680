/* Resource identifiers, shared by Resources.rc and the window's code. */
#pragma once

/* The first icon is also the program file's icon. */
#define DCA_IDI_WINDOW_ICON 1
#define DCA_IDB_HEADER_PICTURE 101
#define DCA_IDB_HEADER_PICTURE_MASK 102
#define DCA_IDC_LINK_POINTER 201
