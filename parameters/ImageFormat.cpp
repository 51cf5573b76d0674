/*
 * Ties the raw-image settings to their ini section: one key table drives both loading and saving,
 * so the two cover the same members.
 */
#include "parameters/ImageFormat.h"

#include "parameters/SettingsField.h"

namespace {

using S = ImageFormat;

// A member is stored only if it is listed here. The data members all are, so a new one needs its
// own entry or it starts from its initialiser in the next run.
const SettingsKey<S> kKeys[] = {
    VELM_SETTING(S, pixelFormat),      VELM_SETTING(S, swapHiLo),     VELM_SETTING(S, flipUD),
    VELM_SETTING(S, isMultiFrameRaw),  VELM_SETTING(S, Slices),       VELM_SETTING(S, ScansPerSlice),
    VELM_SETTING(S, fileOffset),       VELM_SETTING(S, sliceOffset),  VELM_SETTING(S, AutoDetectScaling),
    VELM_SETTING(S, AutoDetectFormat), VELM_SETTING(S, EqualScaling), VELM_SETTING(S, MatrixWidth),
    VELM_SETTING(S, MatrixHeight),     VELM_SETTING(S, pixelMin),     VELM_SETTING(S, pixelMax),
    VELM_SETTING(S, defXdim),          VELM_SETTING(S, defYdim),      VELM_SETTING(S, defZdim),
    VELM_SETTING(S, MosaicWarning),
};

} // namespace

ImageFormat *ImageFormat::GetInstance() { return settingsInstance<ImageFormat>(); }

void ImageFormat::LoadFromFile() { loadSettingSection(*this, "ImageSettings", kKeys); }

void ImageFormat::SaveToFile() { saveSettingSection(*this, "ImageSettings", kKeys); }
