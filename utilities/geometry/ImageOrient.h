#pragma once
// The orientation class of an image geometry, stored and compared as these
// numbers by every deliverable.

#include <cstdint>

enum ImageOrient : int32_t { ioSagittal = 0, ioAxial = 1, ioCoronal = 2, ioOblique = 3 };
