/*
 * Gives names to DICOM attribute numbers for the code that reads, writes or queries data sets; it
 * holds constants only, with no state and no call order. The upper 16 bits are the group and the
 * lower 16 the element: 0x00080018 splits into group 0x0008 and element 0x0018. Because the group
 * is on top, comparing two numbers gives the order in which the elements stand in a data set. The
 * headings group tags by subject, so a few stand outside the numeric order.
 */
#pragma once
// The standard attributes the system reads and writes (its readers, savers,
// database window and query/retrieve client), named by their keywords, as the
// (group << 16 | element) numbers the toolkit takes.

namespace DicomTags {

// file meta information
inline constexpr unsigned long FileMetaInformationVersion = 0x00020001;
// The file header repeats the class and instance UIDs of the data set (SOPClassUID,
// SOPInstanceUID); a writer that gives an object a new identity has to change both places.
inline constexpr unsigned long MediaStorageSOPClassUID = 0x00020002;
inline constexpr unsigned long MediaStorageSOPInstanceUID = 0x00020003;
// Names the encoding of the data set after the header. The header itself has a fixed encoding, so
// this can be read before the rest is understood.
inline constexpr unsigned long TransferSyntaxUID = 0x00020010;
inline constexpr unsigned long ImplementationClassUID = 0x00020012;
inline constexpr unsigned long ImplementationVersionName = 0x00020013;
inline constexpr unsigned long SourceApplicationEntityTitle = 0x00020016;

// identification
inline constexpr unsigned long SpecificCharacterSet = 0x00080005;
// Holds several values separated by backslashes, so a test for one word has to look at the right
// position.
inline constexpr unsigned long ImageType = 0x00080008;
inline constexpr unsigned long SOPClassUID = 0x00080016;
inline constexpr unsigned long SOPInstanceUID = 0x00080018;
// Dates are text in the form YYYYMMDD, so they sort correctly as plain strings.
inline constexpr unsigned long StudyDate = 0x00080020;
inline constexpr unsigned long SeriesDate = 0x00080021;
inline constexpr unsigned long AcquisitionDate = 0x00080022;
inline constexpr unsigned long ContentDate = 0x00080023;
// Times are text, HHMMSS with an optional fraction; trailing parts may be left out, so "0930" is a
// valid half past nine.
inline constexpr unsigned long StudyTime = 0x00080030;
inline constexpr unsigned long SeriesTime = 0x00080031;
inline constexpr unsigned long AcquisitionTime = 0x00080032;
inline constexpr unsigned long ContentTime = 0x00080033;
inline constexpr unsigned long AccessionNumber = 0x00080050;
// Belongs to query and retrieve requests and their answers, not to stored images.
inline constexpr unsigned long QueryRetrieveLevel = 0x00080052;
inline constexpr unsigned long RetrieveAETitle = 0x00080054;
inline constexpr unsigned long Modality = 0x00080060;
inline constexpr unsigned long ConversionType = 0x00080064;
inline constexpr unsigned long Manufacturer = 0x00080070;
inline constexpr unsigned long InstitutionName = 0x00080080;
inline constexpr unsigned long ReferringPhysicianName = 0x00080090;
inline constexpr unsigned long StationName = 0x00081010;
inline constexpr unsigned long StudyDescription = 0x00081030;
inline constexpr unsigned long SeriesDescription = 0x0008103E;
inline constexpr unsigned long ManufacturerModelName = 0x00081090;

// patient
inline constexpr unsigned long PatientName = 0x00100010;
inline constexpr unsigned long PatientID = 0x00100020;
inline constexpr unsigned long PatientBirthDate = 0x00100030;
inline constexpr unsigned long PatientBirthTime = 0x00100032;
inline constexpr unsigned long PatientSex = 0x00100040;
// Text of three digits and a unit letter: "045Y" is 45 years, "006M" six months. The letter has to
// be read along with the number.
inline constexpr unsigned long PatientAge = 0x00101010;
// In metres, while the weight below is in kilograms.
inline constexpr unsigned long PatientSize = 0x00101020;
inline constexpr unsigned long PatientWeight = 0x00101030;
inline constexpr unsigned long PatientAddress = 0x00101040;

// acquisition
inline constexpr unsigned long ContrastBolusAgent = 0x00180010;
inline constexpr unsigned long BodyPartExamined = 0x00180015;
inline constexpr unsigned long ScanningSequence = 0x00180020;
inline constexpr unsigned long SequenceVariant = 0x00180021;
inline constexpr unsigned long ScanOptions = 0x00180022;
inline constexpr unsigned long MRAcquisitionType = 0x00180023;
inline constexpr unsigned long SequenceName = 0x00180024;
inline constexpr unsigned long SliceThickness = 0x00180050;
inline constexpr unsigned long KVP = 0x00180060;
inline constexpr unsigned long RepetitionTime = 0x00180080;
inline constexpr unsigned long EchoTime = 0x00180081;
inline constexpr unsigned long InversionTime = 0x00180082;
inline constexpr unsigned long NumberOfAverages = 0x00180083;
inline constexpr unsigned long EchoNumbers = 0x00180086;
inline constexpr unsigned long MagneticFieldStrength = 0x00180087;
// Measured from slice centre to slice centre, unlike SliceThickness: a thickness of 5 mm with a
// spacing of 6 mm leaves a gap of 1 mm.
inline constexpr unsigned long SpacingBetweenSlices = 0x00180088;
inline constexpr unsigned long NumberOfPhaseEncodingSteps = 0x00180089;
inline constexpr unsigned long EchoTrainLength = 0x00180091;
inline constexpr unsigned long PercentSampling = 0x00180093;
inline constexpr unsigned long PercentPhaseFieldOfView = 0x00180094;
inline constexpr unsigned long PixelBandwidth = 0x00180095;
inline constexpr unsigned long DateOfSecondaryCapture = 0x00181012;
inline constexpr unsigned long TimeOfSecondaryCapture = 0x00181014;
inline constexpr unsigned long SoftwareVersions = 0x00181020;
inline constexpr unsigned long ProtocolName = 0x00181030;
inline constexpr unsigned long TriggerTime = 0x00181060;
// Four numbers: frequency rows, frequency columns, phase rows, phase columns. The pair that does
// not apply is zero, as in 256\0\0\192, where phase encoding runs along the columns.
inline constexpr unsigned long AcquisitionMatrix = 0x00181310;
inline constexpr unsigned long InPlanePhaseEncodingDirection = 0x00181312;
inline constexpr unsigned long FlipAngle = 0x00181314;
inline constexpr unsigned long PatientPosition = 0x00185100;
inline constexpr unsigned long ViewPosition = 0x00185101;
inline constexpr unsigned long FrameAcquisitionDateTime = 0x00189074;
inline constexpr unsigned long DiffusionDirectionality = 0x00189075;
inline constexpr unsigned long DiffusionGradientDirectionSequence = 0x00189076;
// The enhanced counterpart of EchoTime, found inside MREchoSequence and stored as a binary double
// instead of decimal text.
inline constexpr unsigned long EffectiveEchoTime = 0x00189082;
inline constexpr unsigned long DiffusionBValue = 0x00189087;
// Three direction cosines, nested two levels deep: in DiffusionGradientDirectionSequence, itself
// an item of MRDiffusionSequence. A lookup at the top level of an enhanced object does not find
// it.
inline constexpr unsigned long DiffusionGradientOrientation = 0x00189089;
inline constexpr unsigned long MRTimingAndRelatedParametersSequence = 0x00189112;
inline constexpr unsigned long MREchoSequence = 0x00189114;
inline constexpr unsigned long MRDiffusionSequence = 0x00189117;

// relationship
inline constexpr unsigned long StudyInstanceUID = 0x0020000D;
inline constexpr unsigned long SeriesInstanceUID = 0x0020000E;
inline constexpr unsigned long StudyID = 0x00200010;
inline constexpr unsigned long SeriesNumber = 0x00200011;
inline constexpr unsigned long AcquisitionNumber = 0x00200012;
// A number kept as text: it has to be converted before sorting, or "10" comes ahead of "9".
inline constexpr unsigned long InstanceNumber = 0x00200013;
inline constexpr unsigned long PatientOrientation = 0x00200020;
// The x, y and z, in millimetres, of the centre of the first pixel sent. Positions of two images
// compare only when they share a FrameOfReferenceUID.
inline constexpr unsigned long ImagePositionPatient = 0x00200032;
// Six cosines, the row direction and then the column direction. Their cross product is the slice
// normal: 1\0\0\0\1\0 gives (0, 0, 1), and projecting ImagePositionPatient on it orders the
// slices.
inline constexpr unsigned long ImageOrientationPatient = 0x00200037;
inline constexpr unsigned long FrameOfReferenceUID = 0x00200052;
inline constexpr unsigned long Laterality = 0x00200060;
inline constexpr unsigned long TemporalPositionIdentifier = 0x00200100;
inline constexpr unsigned long NumberOfTemporalPositions = 0x00200105;
inline constexpr unsigned long PositionReferenceIndicator = 0x00201040;
inline constexpr unsigned long SliceLocation = 0x00201041;
// Counted by the system that answers a query, not an element of the stored images.
inline constexpr unsigned long NumberOfSeriesRelatedInstances = 0x00201209;
inline constexpr unsigned long ImageComments = 0x00204000;
inline constexpr unsigned long FrameContentSequence = 0x00209111;
// In enhanced objects ImagePositionPatient sits inside this sequence, and ImageOrientationPatient
// inside the next one.
inline constexpr unsigned long PlanePositionSequence = 0x00209113;
inline constexpr unsigned long PlaneOrientationSequence = 0x00209116;

// image presentation
inline constexpr unsigned long SamplesPerPixel = 0x00280002;
inline constexpr unsigned long PhotometricInterpretation = 0x00280004;
// Matters only with more than one sample per pixel: 0 means R G B R G B, 1 means a whole plane of
// each colour in turn.
inline constexpr unsigned long PlanarConfiguration = 0x00280006;
// Absent from ordinary single-frame images, where the count is one.
inline constexpr unsigned long NumberOfFrames = 0x00280008;
inline constexpr unsigned long Rows = 0x00280010;
inline constexpr unsigned long Columns = 0x00280011;
// The distance between rows comes first, then that between columns: 0.5\0.4 means 0.5 mm
// vertically and 0.4 mm horizontally.
inline constexpr unsigned long PixelSpacing = 0x00280030;
inline constexpr unsigned long PixelAspectRatio = 0x00280034;
inline constexpr unsigned long BitsAllocated = 0x00280100;
inline constexpr unsigned long BitsStored = 0x00280101;
// One less than BitsStored: 12 stored bits in 16 allocated give a high bit of 11.
inline constexpr unsigned long HighBit = 0x00280102;
// 0 is unsigned, 1 two's complement: the 12-bit pattern 0xFFF reads as 4095 or as -1. It also
// decides the type of the smallest and largest pixel values below.
inline constexpr unsigned long PixelRepresentation = 0x00280103;
inline constexpr unsigned long SmallestImagePixelValue = 0x00280106;
inline constexpr unsigned long LargestImagePixelValue = 0x00280107;
// Applies to values after the rescale: centre 40 and width 400 show roughly -160 to 240.
inline constexpr unsigned long WindowCenter = 0x00281050;
inline constexpr unsigned long WindowWidth = 0x00281051;
// Added after the multiplication by RescaleSlope: stored 1000 with slope 1 and intercept -1024
// gives -24.
inline constexpr unsigned long RescaleIntercept = 0x00281052;
inline constexpr unsigned long RescaleSlope = 0x00281053;
inline constexpr unsigned long RescaleType = 0x00281054;
inline constexpr unsigned long CodeValue = 0x00080100;
inline constexpr unsigned long CodingSchemeDesignator = 0x00080102;
inline constexpr unsigned long CodeMeaning = 0x00080104;
inline constexpr unsigned long LUTExplanation = 0x00283003;
inline constexpr unsigned long MeasurementUnitsCodeSequence = 0x004008EA;
inline constexpr unsigned long RealWorldValueMappingSequence = 0x00409096;
inline constexpr unsigned long LUTLabel = 0x00409210;
// The last mapped value has a lower number than the first (0x00409216), so the pair is met in
// reverse when reading in tag order.
inline constexpr unsigned long RealWorldValueLastValueMapped = 0x00409211;
inline constexpr unsigned long RealWorldValueLUTData = 0x00409212;
inline constexpr unsigned long RealWorldValueFirstValueMapped = 0x00409216;
inline constexpr unsigned long RealWorldValueIntercept = 0x00409224;
inline constexpr unsigned long RealWorldValueSlope = 0x00409225;
// Three numbers: entry count, first pixel value mapped, bits per entry. A count of 0 stands for
// 65536, which does not fit in 16 bits.
inline constexpr unsigned long RedPaletteColorLookupTableDescriptor = 0x00281101;
inline constexpr unsigned long GreenPaletteColorLookupTableDescriptor = 0x00281102;
inline constexpr unsigned long BluePaletteColorLookupTableDescriptor = 0x00281103;
inline constexpr unsigned long RedPaletteColorLookupTableData = 0x00281201;
inline constexpr unsigned long GreenPaletteColorLookupTableData = 0x00281202;
inline constexpr unsigned long BluePaletteColorLookupTableData = 0x00281203;
// Stays "01" once an image has been lossily compressed, even after it is decompressed.
inline constexpr unsigned long LossyImageCompression = 0x00282110;
inline constexpr unsigned long LossyImageCompressionMethod = 0x00282114;
inline constexpr unsigned long PixelMeasuresSequence = 0x00289110;
inline constexpr unsigned long FrameVOILUTSequence = 0x00289132;
inline constexpr unsigned long PixelValueTransformationSequence = 0x00289145;

// encapsulated documents
inline constexpr unsigned long DocumentTitle = 0x00420010;
inline constexpr unsigned long EncapsulatedDocument = 0x00420011;
inline constexpr unsigned long MIMETypeOfEncapsulatedDocument = 0x00420012;

// functional groups of enhanced multi-frame objects
inline constexpr unsigned long SharedFunctionalGroupsSequence = 0x52009229;
// One item per frame, in frame order. A functional group stands either here or in the shared
// sequence, so a reader has to look in both.
inline constexpr unsigned long PerFrameFunctionalGroupsSequence = 0x52009230;

// pixel data
inline constexpr unsigned long PixelData = 0x7FE00010;
// The group length of the pixel data group, the first tag of that group: a
// read up to it leaves the pixel data out.
inline constexpr unsigned long PixelDataGroupLength = 0x7FE00000;

} // namespace DicomTags
