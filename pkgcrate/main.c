/* The package container: its payload is the zip archive in its own ".zip" section; run by
   itself it only says so. */
#include <stdio.h>

int main(int argc, char** argv) {
    puts("This is container for RPMs set.");
    printf("Run \"unzip %s\" if you want to extract the packages.\n", argc > 0 ? argv[0] : "");
    return 0;
}
