"""Series the scripted sessions open: a head of 24 axial slices, a small
dynamic (DSC) series whose bolus passes an artery early and tissue later, a
ball on the head's grid, and a small ASL series with its M0 images.
Written with pydicom, one MR image per file.
    session_series.py <folder>   writes <folder>/head, dsc, lesion, asl and asl_m0
"""

import math
import os
import sys

import numpy as np
from pydicom.dataset import FileDataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

MR_STORAGE = "1.2.840.10008.5.1.4.1.1.4"


def _image(path, pixels, study, series, patient, description, number, instance, slice_z, spacing,
           acq_time, extra=None):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = MR_STORAGE
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = FileDataset(path, {}, file_meta=meta, preamble=b"\0" * 128)
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = MR_STORAGE
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.StudyInstanceUID = study
    ds.SeriesInstanceUID = series
    ds.Modality = "MR"
    ds.PatientName = patient[0]
    ds.PatientID = patient[1]
    ds.PatientBirthDate = "19700101"
    ds.PatientSex = "O"
    ds.StudyDate = "20240102"
    ds.StudyTime = "120000"
    ds.StudyID = "1"
    ds.AccessionNumber = ""
    ds.ReferringPhysicianName = ""
    ds.SeriesDescription = description
    ds.SeriesNumber = number
    ds.InstanceNumber = instance
    ds.AcquisitionTime = acq_time
    ds.ContentTime = acq_time
    ds.ImagePositionPatient = [-spacing * pixels.shape[1] / 2, -spacing * pixels.shape[0] / 2, slice_z]
    ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    ds.SliceLocation = slice_z
    ds.PixelSpacing = [spacing, spacing]
    ds.SliceThickness = 5
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows, ds.Columns = pixels.shape
    ds.BitsAllocated = 16
    ds.BitsStored = 16
    ds.HighBit = 15
    ds.PixelRepresentation = 0
    for key, value in (extra or {}).items():
        setattr(ds, key, value)
    ds.PixelData = pixels.astype("<u2").tobytes()
    ds.save_as(path, write_like_original=False)


def write_head(folder, slices=24, size=256):
    """An ellipsoid head: skull, brain with grey and white matter, ventricles;
    each slice marked with its number."""
    os.makedirs(folder, exist_ok=True)
    study, series = generate_uid(), generate_uid()
    y, x = np.mgrid[0:size, 0:size]
    u = (x - size / 2) / (size * 0.40)
    v = (y - size / 2) / (size * 0.46)
    for z in range(slices):
        w = (z - slices / 2) / (slices * 0.55)
        r = np.sqrt(u * u + v * v + w * w)
        img = np.zeros((size, size))
        img[r < 1.0] = 300.0  # scalp and skull
        img[r < 0.92] = 900.0  # grey matter
        img[r < 0.75] = 650.0  # white matter
        vent = np.sqrt((u / 0.18) ** 2 + (v / 0.35) ** 2 + (w / 0.5) ** 2) < 1.0
        img[vent & (r < 0.75)] = 1500.0
        img += 20.0 * np.sin(0.21 * x + 0.13 * y + z)
        # The slice number in five marks along the top left corner, bit k at
        # columns 8 + 16 k: a screenshot tells which slice is shown.
        for k in range(5):
            if (z + 1) >> k & 1:
                img[8:20, 8 + 16 * k:20 + 16 * k] = 4000.0
        img = np.clip(img, 0, 4000)
        _image(os.path.join(folder, "IM%04d" % (z + 1)), img, study, series, ("Session^Head", "SESS1"),
               "Head T2", 3, z + 1, 5.0 * z, 0.9, "120500.000000",
               {"EchoTime": 90, "RepetitionTime": 4000})


def _slice_with_artery(size):
    """The grid of a dynamic series' slice, its brain (an ellipse) and an
    artery (a vertical line of three columns through its middle)."""
    y, x = np.mgrid[0:size, 0:size]
    brain = ((x - size / 2) / (size * 0.42)) ** 2 + ((y - size / 2) / (size * 0.46)) ** 2 < 1.0
    artery = (np.abs(x - size / 2) <= 1) & (y >= size // 4) & (y < 3 * size // 4)
    return y, x, brain, artery


def write_dsc(folder, slices=3, scans=40, size=64):
    """A DSC series, slice after slice, each slice all its scans."""
    os.makedirs(folder, exist_ok=True)
    study, series = generate_uid(), generate_uid()

    def bolus(t, arrival, peak):
        if t <= arrival:
            return 0.0
        s = (t - arrival) / 1.5
        return peak * (s / 3.0) ** 3 * math.exp(3.0 - s)

    y, x, brain, artery = _slice_with_artery(size)
    instance = 1
    for z in range(slices):
        for t in range(scans):
            seconds = t * 1.5
            tissue = np.array([bolus(seconds, 13.5, 1.0 + 0.02 * c) for c in range(size)])
            conc = np.where(artery, bolus(seconds, 12.0, 6.0), tissue[x])
            base = np.where(brain, 1000.0, 30.0)
            img = base * np.exp(-0.3 * conc * brain) + 4.0 * np.sin(0.7 * x + 1.3 * y + 2.1 * t)
            stamp = "1200%02d.%06d" % (int(seconds), int(round((seconds % 1) * 1e6)))
            _image(os.path.join(folder, "IM%05d" % instance), np.clip(img, 0, 4000), study, series,
                   ("Session^Dsc", "SESS2"), "DSC perfusion", 5, instance, 5.0 * z, 3.5, stamp,
                   {"EchoTime": 30, "RepetitionTime": 1500, "FlipAngle": 90,
                    "TemporalPositionIdentifier": t + 1})
            instance += 1


def write_dce(folder, slices=3, scans=30, size=64):
    """A T1-weighted dynamic (DCE) series, slice after slice, each slice all
    its scans: a baseline of 6 scans, then tissue that enhances by up to 40 %
    and an artery by 150 %."""
    os.makedirs(folder, exist_ok=True)
    study, series = generate_uid(), generate_uid()
    y, x, brain, artery = _slice_with_artery(size)
    instance = 1
    for z in range(slices):
        for t in range(scans):
            seconds = t * 4.0
            rise = 0.0 if t < 6 else 1.0 - math.exp(-(t - 6) / 4.0)
            gain = np.where(artery, 1.5 * rise * math.exp(-(t - 6) / 20.0), 0.4 * rise)
            img = np.where(brain, 500.0, 20.0) * (1.0 + gain * brain) + 3.0 * np.sin(0.7 * x + 1.3 * y + 2.1 * t)
            stamp = "14%02d%02d.000000" % (int(seconds) // 60, int(seconds) % 60)
            _image(os.path.join(folder, "IM%05d" % instance), np.clip(img, 0, 4000), study, series,
                   ("Session^Dce", "SESS4"), "DCE T1", 11, instance, 5.0 * z, 3.5, stamp,
                   {"EchoTime": 2, "RepetitionTime": 5, "FlipAngle": 15,
                    "TemporalPositionIdentifier": t + 1})
            instance += 1


def write_lesion(folder, slices=24, size=256):
    """A lesion through every slice of the head's grid (another series of its
    study): the overlay the drag session drops onto the head."""
    os.makedirs(folder, exist_ok=True)
    study, series = generate_uid(), generate_uid()
    y, x = np.mgrid[0:size, 0:size]
    for z in range(slices):
        r = np.sqrt((x - size * 0.6) ** 2 + (y - size * 0.45) ** 2)
        img = np.where(r < size * (0.10 + 0.004 * z), 1000.0 - 3.0 * r, 0.0)
        _image(os.path.join(folder, "IM%04d" % (z + 1)), np.clip(img, 0, 4000), study, series,
               ("Session^Head", "SESS1"), "Lesion map", 7, z + 1, 5.0 * z, 0.9, "121000.000000")


def write_asl(folder, slices=3, pairs=4, size=64):
    """An ASL series of label/control pairs, slice after slice, and beside it
    (folder + "_m0") the M0 series of the same slices."""
    os.makedirs(folder, exist_ok=True)
    study, series = generate_uid(), generate_uid()
    y, x = np.mgrid[0:size, 0:size]
    brain = ((x - size / 2) / (size * 0.42)) ** 2 + ((y - size / 2) / (size * 0.46)) ** 2 < 1.0
    control = np.where(brain, 1000.0, 20.0) + 3.0 * np.sin(0.5 * x + 0.9 * y)
    instance = 1
    for z in range(slices):
        for t in range(2 * pairs):
            img = control - (12.0 * brain if t % 2 == 0 else 0.0)
            stamp = "1300%02d.000000" % (4 * t)
            _image(os.path.join(folder, "IM%05d" % instance), img, study, series, ("Session^Asl", "SESS3"),
                   "pCASL", 9, instance, 6.0 * z, 3.5, stamp,
                   {"EchoTime": 12, "RepetitionTime": 4000, "TemporalPositionIdentifier": t + 1})
            instance += 1
    m0 = folder + "_m0"
    os.makedirs(m0, exist_ok=True)
    series = generate_uid()
    for z in range(slices):
        _image(os.path.join(m0, "IM%04d" % (z + 1)), np.where(brain, 1500.0, 30.0), study, series,
               ("Session^Asl", "SESS3"), "M0", 10, z + 1, 6.0 * z, 3.5, "131000.000000",
               {"EchoTime": 12, "RepetitionTime": 6000})


def write_nifti_block(path, size=64, slices=4):
    """A NIfTI-1 file of 16-bit values: an ellipse of tissue from 100 to 500
    with a square of 450 in its middle, and a small block of 900 (a lesion
    brighter than 98 % of the values)."""
    y, x = np.mgrid[0:size, 0:size]
    inside = ((x - size / 2) / (size * 0.42)) ** 2 + ((y - size / 2) / (size * 0.46)) ** 2 < 1.0
    img = np.where(inside, 100.0 + 400.0 * x / (size - 1), 0.0)
    c = size // 2
    img[c - 6:c + 6, c - 6:c + 6] = 450.0
    img[c + 12:c + 16, c - 2:c + 2] = 900.0
    volume = np.repeat(img[np.newaxis], slices, axis=0).astype("<i2")  # z, y, x
    header = bytearray(352)
    header[0:4] = np.int32(348).tobytes()
    header[40:56] = np.array([3, size, size, slices, 1, 1, 1, 1], dtype="<i2").tobytes()
    header[70:72] = np.int16(4).tobytes()  # DT_INT16
    header[72:74] = np.int16(16).tobytes()
    header[76:108] = np.array([1, 1, 1, 3, 0, 0, 0, 0], dtype="<f4").tobytes()
    header[108:112] = np.float32(352).tobytes()  # vox_offset
    header[112:116] = np.float32(1).tobytes()  # scl_slope
    header[344:348] = b"n+1\0"
    with open(path, "wb") as f:
        f.write(bytes(header))
        f.write(volume.tobytes())


if __name__ == "__main__":
    write_head(os.path.join(sys.argv[1], "head"))
    write_dsc(os.path.join(sys.argv[1], "dsc"))
    write_lesion(os.path.join(sys.argv[1], "lesion"))
    write_asl(os.path.join(sys.argv[1], "asl"))
