#pragma once
// The attribute lines the image information window shows under "Image
// Header Information:": one line per known attribute of the image's record,
// with its label, DICOM tag and value. It opens no file.

#include "platform/rtl/Classes.h"

#include <memory>

class nImage;

// A new list; empty for an image without attribute record.
std::unique_ptr<plat::TStringList> ImageInfoLines(const nImage &image);
