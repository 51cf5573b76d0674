#pragma once
// What the multi-channel tests share: window domains of the main program
// holding generated 4-D series, a "host plug-in" that does what the
// multi-channel forms do (make the session, read its cookie, link the
// functional series), an aspect recorder and the NumPy reference runner.

#include "app/domain/WinDomain.h"
#include "app/tests/AppTestSupport.h"
#include "parameters/GeneralSettings.h"
#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "plugins/volumetrix/core/tests/VolumeTestSupport.h"
#include "plugins/volumetrix/multichannel/DynamicAnalyzer.h"
#include "plugins/volumetrix/multichannel/TMCDomain.h"
#include "utilities/math/MathUtils.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A domain of `volumes` x `slices` images of cols x rows, stored slice after
// slice within each volume (all-image index v * slices + s). Pixel (c, r) of
// slice s of volume v holds value(c, r, s, v); attrib fills the image record.
inline std::unique_ptr<WinDomain> MakeSeries(int cols, int rows, int slices, int volumes,
                                             const std::function<int(int, int, int, int)> &value,
                                             const std::function<void(ImagePar &, int s, int v)> &attrib = {},
                                             float voxelX = 1, float voxelY = 1, float voxelZ = 1) {
  auto d = std::make_unique<WinDomain>();
  ImageSeries &s = d->imageSeries;
  s.allImageArray = std::make_unique<ImageList>();
  s.activeImageArray = std::make_unique<ImageList>();
  for (int v = 0; v < volumes; ++v)
    for (int z = 0; z < slices; ++z) {
      auto *im = new nImage(nullptr, "/data/mc/IM_" + std::to_string(v) + "_" + std::to_string(z) + ".dcm");
      im->width = cols;
      im->height = rows;
      im->pixelCount = cols * rows;
      im->Allocate();
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
          im->pixels[c + cols * r] = static_cast<int16_t>(value(c, r, z, v));
      ImagePar &p = *im->GetImageParameters();
      p.pixelSpacingRow = voxelX;
      p.pixelSpacingColumn = voxelY;
      p.sliceSpacing = voxelZ;
      p.instanceNumber = v * slices + z + 1;
      if (attrib)
        attrib(p, z, v);
      im->imageNo = v * slices + z + 1;
      s.allImageArray->Add(im);
      if (v == 0)
        s.activeImageArray->Add(im);
    }
  s.imageCount = slices * volumes;
  s.sliceCount = slices;
  s.dynScanCount = volumes;
  s.seqSlices = true;
  if (volumes > 1)
    d->setMultiDim(WinDomain::SERIES_SLICE, WinDomain::SERIES_DYNSCAN);
  // The domain made its matrices already; a series of our own only sets them.
  if (!s.geometry.M)
    s.geometry.M = MathUtils::GetMatrix(1, 4, 1, 4);
  if (!s.geometry.baseM)
    s.geometry.baseM = MathUtils::GetMatrix(1, 4, 1, 4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      s.geometry.M[i][j] = s.geometry.baseM[i][j] = i == j ? 1.0f : 0.0f;
  d->setCurrentImageOnly(s.activeImageArray->First());
  return d;
}

// Does what the multi-channel plug-in's form does with the 3D plug-in's
// action 7: the session is made on the structural domain, found again under
// its cookie, and the functional domain is linked to it.
struct HostPlugin {
  std::unique_ptr<TMCDomain> session;
  TMCDomainInterface *mc = nullptr;
  HostPlugin(WinDomainInterface *structural, WinDomainInterface *functional) {
    session = std::make_unique<TMCDomain>(structural);
    session->setMPRDomain(structural, false);
    mc = static_cast<TMCDomainInterface *>(structural->getCookie("MCDomainInterface"));
    if (functional)
      mc->setFuncDomain(functional);
  }
};

class MCTest : public VolumeTest {
protected:
  void SetUp() override {
    VolumeTest::SetUp();
    MCAttrib *mc = MCAttrib::GetInstance();
    mc->useDicomPar = true;
    mc->exclZeroValPx = true;
    mc->numR2Maps = 0;
    mc->numDCEMaps = 0;
    mc->domain = nullptr;
    VAIAttrib::GetInstance()->exclZeroValPx = true;
    VAIAttrib::Perfusion().fTE = 25.0f;
    VAIAttrib::Perfusion().fTE2 = 105.0f;
    VAIAttrib::Perfusion().fDelT = 1.5f;
    PermeabilityAttrib::GetInstance()->fDelT = 2.0f;
    GeneralSettings::GetInstance()->tempResIdent = 0;
  }
  void TearDown() override {
    DynamicAnalyzer::deleteInstance();
    MCAttrib::GetInstance()->domain = nullptr;
    VolumeTest::TearDown();
  }

  // Runs the NumPy reference script beside these tests on files of the scratch folder.
  static bool RunNumPy(const std::string &arguments) {
    return VolumeTest::RunNumPy("multichannel/tests/mc_reference.py", arguments);
  }
};
