#pragma once
// What a newly written object (secondary capture, derived series) takes over
// from its source or works out from its geometry: Laterality beside the
// source's Body Part Examined, and Patient Orientation named from Image
// Orientation (Patient). Shared by the writers of this folder and the
// database's saves.

#include "pixstore/ImagePar.h"

#include <optional>
#include <string>

class DicomIO;

namespace io {

// The Laterality to write: none beside an unpaired part such as HEAD (the
// attribute is not allowed there); elsewhere (a paired part, or none known)
// the source's side, or an empty value where it gives none (unknown: the
// attribute is required there).
std::optional<std::string> WrittenLaterality(const OptText &bodyPart, const OptText &laterality);

// The two values of Patient Orientation joined by "\" (the direction along a
// row, then down a column: "L\P" for an axial slice seen from below), from
// the six direction cosines of an Image Orientation text; empty when the
// text does not hold two directions.
std::string PatientOrientationOf(const OptText &imageOrientation);

// Writes Patient Orientation from the orientation text, or empty when none
// can be named; false when the object refuses it.
bool WritePatientOrientation(DicomIO &io, int id, const OptText &imageOrientation);

} // namespace io
