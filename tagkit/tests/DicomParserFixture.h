/*
 * Builds DICOM messages in memory, partly through direct toolkit calls and partly through DicomIO.
 * A test starts from MakeImage, adds or replaces attributes with the Put helpers and finally
 * releases the message. Sequences grow from the inside out: NewItem opens an item, the Put helpers
 * fill it and AddItem hands it to its parent. The void helpers use ASSERT, which ends only the
 * helper, so the calling test carries on after a failure.
 */
#pragma once
// Small DICOM objects built in memory for the parser and anonymiser tests.

#include "platform/dicomtk/DicomToolkit.h"
#include "tagkit/DicomIO.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parser_test {

// Values the representation does not allow are stored with a warning.
inline void Put(int id, unsigned long tag, const std::string &value) {
  // The value goes in as a C string and ends at its first null byte. Data that may contain zeros
  // needs PutPrivateBytes or PutPixels, which pass a length.
  plat::MC_STATUS st = plat::MC_Set_Value_From_String(id, tag, value.c_str());
  ASSERT_TRUE(st == plat::MC_NORMAL_COMPLETION || st == plat::MC_INVALID_CHARS_IN_VALUE ||
              st == plat::MC_INVALID_VALUE_FOR_VR)
      << std::hex << tag << " " << value << " " << st;
}

// Appends one value per element, so {1, 2, 3} makes a three-valued attribute, and a second call
// for the same tag adds to it. An empty list changes nothing.
inline void PutInts(int id, unsigned long tag, std::initializer_list<int> values) {
  for (int v : values)
    ASSERT_EQ(plat::MC_Set_Next_Value_From_Int(id, tag, v), plat::MC_NORMAL_COMPLETION) << std::hex << tag;
}

inline void PutDoubles(int id, unsigned long tag, std::initializer_list<double> values) {
  for (double v : values)
    ASSERT_EQ(plat::MC_Set_Next_Value_From_Double(id, tag, v), plat::MC_NORMAL_COMPLETION) << std::hex << tag;
}

// Sets the value instead of appending, so it can override what MakeImage stored.
inline void PutInt(int id, unsigned long tag, int value) {
  ASSERT_EQ(plat::MC_Set_Value_From_Int(id, tag, value), plat::MC_NORMAL_COMPLETION) << std::hex << tag;
}

inline void PutPrivate(int id, const char *creator, unsigned short group, unsigned char element,
                       plat::MC_VR vr, const std::string &value) {
  // The order matters: the creator's block must exist before an attribute can be added to it, and
  // the attribute needs its representation before it takes a value.
  plat::MC_STATUS st = plat::MC_Add_Private_Block(id, creator, group);
  ASSERT_EQ(st, plat::MC_NORMAL_COMPLETION);
  ASSERT_EQ(plat::MC_Add_Private_Attribute(id, creator, group, element, vr), plat::MC_NORMAL_COMPLETION);
  ASSERT_EQ(plat::MC_Set_pValue_From_String(id, creator, group, element, value.c_str()),
            plat::MC_NORMAL_COMPLETION);
}

inline void PutPrivateBytes(int id, const char *creator, unsigned short group, unsigned char element,
                            const std::string &bytes) {
  DicomIO io;
  ASSERT_TRUE(io.WritePrivateAttribute(id, creator, group, element, const_cast<char *>(bytes.data()),
                                       int(bytes.size()), plat::OB))
      << io.GetfLastError();
}

inline void PutPixels(int id, const std::vector<unsigned char> &bytes) {
  DicomIO io;
  ASSERT_TRUE(io.WriteAttribute(id, 0x7FE00010, const_cast<unsigned char *>(bytes.data()), int(bytes.size())))
      << io.GetfLastError();
}

// An item of a sequence: the sequence takes a copy, so the caller's item
// identifier is freed here.
inline void AddItem(int parent, unsigned long sequence, int item) {
  // Items keep the order of these calls. The identifier was passed by value, so freeing it does
  // not change the caller's variable, which must not be used afterwards.
  ASSERT_EQ(plat::MC_Set_Next_Value_From_Int(parent, sequence, item), plat::MC_NORMAL_COMPLETION);
  ASSERT_EQ(plat::MC_Free_Item(&item), plat::MC_NORMAL_COMPLETION);
}

// The caller owns the item until AddItem takes it over.
inline int NewItem() {
  int item = -1;
  EXPECT_EQ(plat::MC_Open_Item(&item, "ITEM"), plat::MC_NORMAL_COMPLETION);
  return item;
}

// A 16-bit MONOCHROME2 MR image of rows x columns with the identifying
// attributes every parse needs.
inline int MakeImage(int rows = 2, int columns = 2,
                     const std::string &sopClass = "1.2.840.10008.5.1.4.1.1.4") {
  int id = -1;
  EXPECT_EQ(plat::MC_Open_Empty_Message(&id), plat::MC_NORMAL_COMPLETION);
  Put(id, 0x00080016, sopClass);
  Put(id, 0x00080018, "1.2.3.4.5.1");
  Put(id, 0x0020000D, "1.2.3.4.1");
  Put(id, 0x0020000E, "1.2.3.4.2");
  Put(id, 0x00100010, "Doe^John");
  Put(id, 0x00100020, "PID-7");
  Put(id, 0x00100030, "19700203");
  Put(id, 0x00080060, "MR");
  PutInt(id, 0x00280002, 1);
  Put(id, 0x00280004, "MONOCHROME2");
  PutInt(id, 0x00280010, rows);
  PutInt(id, 0x00280011, columns);
  // 12 bits are stored in 16, so the high bit is 12 - 1 = 11; the final 0 marks the pixels as
  // unsigned.
  PutInt(id, 0x00280100, 16);
  PutInt(id, 0x00280101, 12);
  PutInt(id, 0x00280102, 11);
  PutInt(id, 0x00280103, 0);
  std::vector<unsigned char> px(size_t(rows * columns * 2));
  // Only the low byte of each little-endian pixel is set, so a 2 x 2 image holds 1, 2, 3, 4. The
  // cast wraps, making pixel 255 zero again.
  for (size_t k = 0; k < px.size() / 2; ++k)
    px[2 * k] = static_cast<unsigned char>(k + 1);
  PutPixels(id, px);
  return id;
}

// Takes the identifier by reference because the toolkit call receives its address and may change
// it.
inline void Free(int &id) { ASSERT_EQ(plat::MC_Free_Message(&id), plat::MC_NORMAL_COMPLETION); }

} // namespace parser_test
