// Writes the firmware test files into the folder given as its one argument.
#include <cstdio>

#include <QString>

#include "firmware_images.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quend-fwimages <folder>\n");
        return 2;
    }
    return WriteFirmwareTestImages(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
