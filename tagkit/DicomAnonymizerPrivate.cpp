// The private blocks of an anonymised message: the product's own values and
// the vendor values for diffusion and scaling; no other private attribute of
// the source reaches the new message.

#include "tagkit/DicomAnonymizer.h"

#include "tagkit/DicomParser.h"
#include "tagkit/TagkitDetail.h"

#include <cstring>
#include <string>

using namespace plat;

namespace {
// Adds private blocks to the new message, each only when the parser or the current frame holds
// values for it. createPrivate goes through them one after another and always in the same steps:
// addBlock reserves the block for a creator, addElement declares an element with its type, and a
// toolkit call then stores the value. Both helpers return 1 or the result of fail, and
// createPrivate ends with 1 even when it had nothing to write. The two binary headers share the
// member byteChunks and so have to be written one after the other.
const char *kOurs = "AMB_Velm_ATT";
const char *kCoReg = "AMB_CoReg_ATT";
const char *kGeAcqu = "GEMS_ACQU_01";
const char *kGeParm = "GEMS_PARM_01";
const char *kCsa = "SIEMENS CSA HEADER";
const char *kPhilips = "Philips Imaging DD 001";
const char *kPhilipsMr = "Philips MR Imaging DD 001";
// Private groups in DICOM have odd numbers. kOurs and kCoReg both use this one and are told apart
// by their creator text alone, so element 0x01 means something different in each.
const unsigned short kOurGroup = 0x0077;
} // namespace

// Has to come before addElement for the same creator and group, as an element can only be declared
// inside a reserved block.
int DicomAnonymizer::addBlock(const char *creator, unsigned short group, const char *failText) {
  MC_STATUS st = MC_Add_Private_Block(newMsgId, creator, group);
  return st == MC_NORMAL_COMPLETION ? 1 : fail(failText, st);
}

// The element is just the low byte; the high byte comes from the block reserved for the creator.
// In a block reserved as 0x10, element 0x03 is stored as 0x1003.
int DicomAnonymizer::addElement(const char *creator, unsigned short group, unsigned char element, MC_VR vr,
                                const char *failText) {
  MC_STATUS st = MC_Add_Private_Attribute(newMsgId, creator, group, element, vr);
  return st == MC_NORMAL_COMPLETION ? 1 : fail(failText, st);
}

int DicomAnonymizer::createPrivate() {
  const PRIVATE_INFO &p = parser->priv;
  const frameInfo &f = *currentFrame;
  const int id = newMsgId;
  // Stricter than stored(), which text writers use: a value the toolkit takes with a warning
  // counts as a failure here.
  auto check = [&](MC_STATUS st, const char *failText) {
    return st == MC_NORMAL_COMPLETION ? 1 : fail(failText, st);
  };

  // -1 marks a missing number and an empty text a missing file name. One of these three has to be
  // present for the block to be made; ActivePalette and ImageType are written only along with
  // them.
  if (p.PixScale != -1.0f || p.NumOfDecimalDigits != -1 || p.Siemens_ParameterFileName[0]) {
    const char *elementText = "Failed to create Private Attribute for TSO, \"AMB_Velm_ATT\".";
    TRY(addBlock(kOurs, kOurGroup, "Failed to create Private Block for TSO private tags, \"AMB_Velm_ATT\"."));
    if (p.PixScale != -1.0f) {
      TRY(addElement(kOurs, kOurGroup, 0x01, FL, elementText));
      TRY(check(MC_Set_pValue_From_Float(id, kOurs, kOurGroup, 0x01, p.PixScale),
                "Failed to set value for AMB_Velm_ATT, PixScale."));
    }
    if (p.NumOfDecimalDigits != -1) {
      TRY(addElement(kOurs, kOurGroup, 0x02, SS, elementText));
      TRY(check(MC_Set_pValue_From_ShortInt(id, kOurs, kOurGroup, 0x02, p.NumOfDecimalDigits),
                "Failed to set value for AMB_Velm_ATT, NumOfDecimalDigits."));
    }
    if (p.ActivePalette > 0) {
      TRY(addElement(kOurs, kOurGroup, 0x03, SS, elementText));
      TRY(check(MC_Set_pValue_From_ShortInt(id, kOurs, kOurGroup, 0x03, p.ActivePalette),
                "Failed to set value for AMB_Velm_ATT, ActivePalette."));
    }
    if (p.ImageType[0]) {
      TRY(addElement(kOurs, kOurGroup, 0x04, CS, elementText));
      const std::string all = p.ImageType;
      size_t from = 0;
      // Stores one value for each piece between backslashes, empty pieces included, so positions
      // are kept. The piece is written before the end test, so a text without a backslash still
      // gives one value.
      for (;;) {
        size_t at = all.find('\\', from);
        const std::string piece = all.substr(from, at == std::string::npos ? std::string::npos : at - from);
        TRY(check(MC_Set_Next_pValue_From_String(id, kOurs, kOurGroup, 0x04, piece.c_str()),
                  "Failed to set value for AMB_Velm_ATT, ImageType."));
        if (at == std::string::npos)
          break;
        from = at + 1;
      }
    }
    if (p.Siemens_ParameterFileName[0]) {
      TRY(addElement(kOurs, kOurGroup, 0x10, ST, elementText));
      TRY(check(MC_Set_pValue_From_String(id, kOurs, kOurGroup, 0x10, p.Siemens_ParameterFileName),
                "Failed to set value for AMB_Velm_ATT, Siemens_ParameterFileName."));
    }
  }

  // The matrix is optional, so a null pointer with IsRealigned set gives a block that holds the
  // flag alone. The reference series and the slice count describe the matrix and are written only
  // with it.
  if (p.CoRegMatrix || p.IsRealigned != -1) {
    const char *elementText = "Failed to create Private Attribute for TSO, \"AMB_CoReg_ATT\".";
    TRY(addBlock(kCoReg, kOurGroup,
                 "Failed to create Private Block for TSO Co-Registration private tags, \"AMB_CoReg_ATT\"."));
    if (p.CoRegMatrix) {
      TRY(addElement(kCoReg, kOurGroup, 0x01, FL, elementText));
      for (int k = 0; k < 16; ++k) {
        MC_STATUS st = MC_Set_Next_pValue_From_Float(id, kCoReg, kOurGroup, 0x01, p.CoRegMatrix[k]);
        if (st != MC_NORMAL_COMPLETION) {
          // A failure part of the way would leave fewer than 16 numbers, so the whole element is
          // taken out again before the failure is reported.
          MC_Delete_Private_Attribute(id, kCoReg, kOurGroup, 0x01);
          return fail("Failed to set value for AMB_CoReg_ATT, CoRegMatrix.", st);
        }
      }
      if (p.CoRegRefSeries[0]) {
        TRY(addElement(kCoReg, kOurGroup, 0x02, UI, elementText));
        TRY(check(MC_Set_pValue_From_String(id, kCoReg, kOurGroup, 0x02, p.CoRegRefSeries),
                  "Failed to set value for AMB_CoReg_ATT, CoRegRefSeries."));
      }
      if (p.CoRegVolSlices >= 0) {
        TRY(addElement(kCoReg, kOurGroup, 0x04, SS, elementText));
        TRY(check(MC_Set_pValue_From_ShortInt(id, kCoReg, kOurGroup, 0x04, p.CoRegVolSlices),
                  "Failed to set value for AMB_CoReg_ATT, CoRegVolSlices."));
      }
    }
    // 0 is a real answer and is written; only negative values are left out.
    if (p.IsRealigned >= 0) {
      TRY(addElement(kCoReg, kOurGroup, 0x03, SS, elementText));
      TRY(check(MC_Set_pValue_From_ShortInt(id, kCoReg, kOurGroup, 0x03, p.IsRealigned),
                "Failed to set value for AMB_CoReg_ATT, IsRealigned."));
    }
  }

  // The first component speaks for all three: at -1.0f no direction is present and the block is
  // not made.
  if (p.geDiffusionDirection[0] != -1.0f) {
    TRY(addBlock(kGeAcqu, 0x0019, "Failed to create Private Block for GE private tags, \"GEMS_ACQU_01\"."));
    const unsigned char elements[3] = {0xBB, 0xBC, 0xBD};
    for (unsigned char e : elements)
      TRY(addElement(kGeAcqu, 0x0019, e, DS, "Failed to create Private Attribute for GE private tag."));
    const char *texts[3] = {"Failed to set value to GE private tag, diffGradDir[0].",
                            "Failed to set value to GE private tag, diffGradDir[1].",
                            "Failed to set value to GE private tag, diffGradDir[2]."};
    for (int k = 0; k < 3; ++k)
      TRY(check(MC_Set_pValue_From_Float(id, kGeAcqu, 0x0019, elements[k], p.geDiffusionDirection[k]),
                texts[k]));
  }

  if (p.geBValueCount > 0) {
    TRY(addBlock(kGeParm, 0x0043, "Failed to create Private Block for GE private tags, \"GEMS_PARM_01\"."));
    TRY(addElement(kGeParm, 0x0043, 0x39, IS, "Failed to create Private Attribute for GE private tag."));
    // Appends the values in order and stops after six, even when geBValueCount is larger.
    for (int k = 0; k < p.geBValueCount && k < 6; ++k)
      MC_Set_Next_pValue_From_Int(id, kGeParm, 0x0043, 0x39, p.geBValues[k]);
  }

  // The image header decides for the whole block: without it the series header is not written
  // either. With it both elements are declared, whether or not there is a series header.
  if (p.csaImageHeaderLength > 0) {
    TRY(addBlock(kCsa, 0x0029,
                 "Failed to create Private Block for Siemens private tags, \"SIEMENS CSA HEADER\"."));
    for (unsigned char e : {0x10, 0x20})
      TRY(addElement(kCsa, 0x0029, e, OB, "Failed to create Private Attribute for Siemens private tag."));
    // A fresh ByteChunks clears whatever an earlier write left in the shared member. It only
    // points at the parser's bytes, which have to stay valid during the toolkit call.
    byteChunks = ByteChunks();
    byteChunks.data = p.csaImageHeader;
    byteChunks.length = p.csaImageHeaderLength;
    TRY(check(MC_Set_pValue_From_Function(id, kCsa, 0x0029, 0x10, &byteChunks, setOtherBytes),
              "Failed to set value to Siemens private tag, DiffGradDir."));
    byteChunks = ByteChunks();
    byteChunks.data = p.csaSeriesHeader;
    // Without a series header the length is set to 0, so the callback is never told of bytes
    // behind a null pointer.
    byteChunks.length = p.csaSeriesHeader ? p.csaSeriesHeaderLength : 0;
    TRY(check(MC_Set_pValue_From_Function(id, kCsa, 0x0029, 0x20, &byteChunks, setOtherBytes),
              "Failed to set value to Siemens private tag, CSA series header."));
  }

  // A direction counts only when all three component texts are there; one empty text drops the
  // other two as well.
  const bool directions = f.DiffusionGradientOrientation[0][0] && f.DiffusionGradientOrientation[1][0] &&
                          f.DiffusionGradientOrientation[2][0];
  // The name may stand anywhere in the manufacturer text, but upper and lower case have to match.
  // At least one value must be present too, so a b-value of 0 on its own writes nothing.
  if (std::strstr(parser->series.Manufacturer, "Philips") &&
      (f.DiffusionBValue != 0 || directions || p.philipsScaleSlope != 0)) {
    const char *elementText = "Failed to create Private Attribute for Philips private tag.";
    const char *mrBlockText =
        "Failed to create Private Block for Philips private tags, \"Philips MR Imaging DD 001\".";
    // Once past the outer test a b-value of 0 is written, for example beside a direction or a
    // scale slope. A negative one is left out.
    if (f.DiffusionBValue >= 0) {
      TRY(addBlock(kPhilips, 0x2001,
                   "Failed to create Private Block for Philips private tags, \"Philips Imaging DD 001\"."));
      TRY(addElement(kPhilips, 0x2001, 0x03, FL, elementText));
      TRY(check(MC_Set_pValue_From_Int(id, kPhilips, 0x2001, 0x03, f.DiffusionBValue),
                "Failed to set value to Philips private tag, bValue"));
    }
    if (directions) {
      TRY(addBlock(kPhilipsMr, 0x2005, mrBlockText));
      const unsigned char elements[3] = {0xB0, 0xB1, 0xB2};
      const char *texts[3] = {"Failed to set value to Philips private tag, DiffGradDirx",
                              "Failed to set value to Philips private tag, DiffGradDiry",
                              "Failed to set value to Philips private tag, DiffGradDirz"};
      for (int k = 0; k < 3; ++k) {
        TRY(addElement(kPhilipsMr, 0x2005, elements[k], FL, elementText));
        TRY(check(
            MC_Set_pValue_From_String(id, kPhilipsMr, 0x2005, elements[k], f.DiffusionGradientOrientation[k]),
            texts[k]));
      }
    }
    // A slope of 0 means there is no scale pair. The intercept follows the slope, so an intercept
    // of 0 is still written when the slope is not 0.
    if (p.philipsScaleSlope != 0) {
      // the scale pair needs its block, also when no direction was written
      TRY(addBlock(kPhilipsMr, 0x2005, mrBlockText));
      TRY(addElement(kPhilipsMr, 0x2005, 0x0D, FL, elementText));
      TRY(check(MC_Set_pValue_From_Float(id, kPhilipsMr, 0x2005, 0x0D, p.philipsScaleIntercept),
                "Failed to set value to Philips private tag, Philips_intercept"));
      TRY(addElement(kPhilipsMr, 0x2005, 0x0E, FL, elementText));
      TRY(check(MC_Set_pValue_From_Float(id, kPhilipsMr, 0x2005, 0x0E, p.philipsScaleSlope),
                "Failed to set value to Philips private tag, Philips_Slope"));
    }
  }
  return 1;
}
