/*
 * Asks newt for the terminal size afresh on each call and returns one dimension.
 */
#include "linux_install/driver/registration_services.h"

int GetScreenColumns() {
    int columns = 0;
    int rows = 0;
    newtGetScreenSize(&columns, &rows);
    return columns;
}

int GetScreenRows() {
    int columns = 0;
    int rows = 0;
    newtGetScreenSize(&columns, &rows);
    return rows;
}
