#!/usr/bin/python3
"""Series of known geometry for the geometry tests, and their peer's reading.

  geometry_series.py write <folder> <series.json>
      writes the series the JSON file describes, one DICOM file per image (pydicom)
  geometry_series.py peer <folder> <work folder>
      converts the folder with dcm2niix, reads the result with nibabel and
      prints three lines: the array's shape (four numbers), the voxel-to-patient
      matrix in DICOM patient coordinates (16 numbers, row after row) and every
      voxel value in the array's own order (first index fastest)

Series fields: rows, cols, dx (step along a row), dy (step down a column), row
and col (direction cosines), origin (Image Position of the first slice),
offsets (each slice's distance from the first along the normal, in file
order), times, thickness (one number, or one per slice), sbs (Spacing Between
Slices, absent when null) and, for a Siemens mosaic, mosaic (tiles across and
down) with, optionally, phase (the phase-encoding direction, "COL" or "ROW"),
acquisition (Acquisition Matrix, four numbers; by default the tile's; an empty
list leaves it out), base (the protocol's base resolution; by default the tile's
read-out size), count (false: no NumberOfImagesInMosaic in the headers),
countvr (the value representation of NumberOfImagesInMosaic, "US" or "IS") and
implicit (true: the mosaic files in implicit VR little endian).
Voxel value of file slice s, time t, row r, column c: 1 + (s*rows + r)*cols + c + 1000*t.
"""

import glob
import json
import os
import struct
import subprocess
import sys

import numpy
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, ImplicitVRLittleEndian, MRImageStorage


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def number(v):
    return "%.7g" % v if abs(v) >= 1e-9 else "0"


def csa2(tags):
    """A Siemens CSA2 header of (name, VR, [values]) entries."""
    out = b"SV10" + bytes([4, 3, 2, 1]) + struct.pack("<2I", len(tags), 77)
    for name, vr, values in tags:
        out += struct.pack("<64si4s3i", name.encode(), 1, vr.encode(), 0, len(values), 77)
        for v in values:
            text = v.encode() + b"\0"
            out += struct.pack("<4i", len(text), len(text), 77, len(text))
            out += text + b"\0" * ((4 - len(text) % 4) % 4)
    return out


def base(spec, uid_tail, instance):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = MRImageStorage
    meta.MediaStorageSOPInstanceUID = "1.2.826.0.1.3680043.9.7.2.%d" % uid_tail
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.SOPClassUID = MRImageStorage
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = "MR"
    ds.Manufacturer = "SIEMENS" if spec.get("mosaic") else "ACME"
    ds.PatientName = "Geometry^Test"
    ds.PatientID = "G1"
    ds.StudyInstanceUID = "1.2.826.0.1.3680043.9.7.3"
    ds.SeriesInstanceUID = "1.2.826.0.1.3680043.9.7.4"
    ds.FrameOfReferenceUID = "1.2.826.0.1.3680043.9.7.5"
    ds.StudyDate = "20240101"
    ds.SeriesNumber = 3
    ds.SeriesDescription = "geometry"
    ds.InstanceNumber = instance
    ds.EchoTime = 30
    ds.RepetitionTime = 2000
    ds.ImageOrientationPatient = [number(v) for v in spec["row"] + spec["col"]]
    ds.PixelSpacing = [number(spec["dy"]), number(spec["dx"])]
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated = 16
    ds.BitsStored = 16
    ds.HighBit = 15
    ds.PixelRepresentation = 0
    if spec.get("sbs") is not None:
        ds.SpacingBetweenSlices = number(spec["sbs"])
    return ds


def value(spec, s, t, r, c):
    return 1 + (s * spec["rows"] + r) * spec["cols"] + c + 1000 * t


def write(folder, spec):
    os.makedirs(folder, exist_ok=True)
    rows, cols = spec["rows"], spec["cols"]
    row, col = spec["row"], spec["col"]
    normal = cross(row, col)
    offsets = spec["offsets"]
    times = spec.get("times", 1)
    thickness = spec["thickness"]
    corners = [[spec["origin"][i] + o * normal[i] for i in range(3)] for o in offsets]
    if spec.get("mosaic"):
        write_mosaic(folder, spec, corners, normal)
        return
    instance = 0
    for t in range(times):
        for s, corner in enumerate(corners):
            instance += 1
            ds = base(spec, instance, instance)
            ds.ImagePositionPatient = [number(v) for v in corner]
            ds.SliceThickness = number(thickness[s] if isinstance(thickness, list) else thickness)
            ds.AcquisitionTime = "1200%02d.000000" % (t * 10)
            ds.TemporalPositionIdentifier = t + 1
            ds.Rows, ds.Columns = rows, cols
            pixels = numpy.array([[value(spec, s, t, r, c) for c in range(cols)] for r in range(rows)],
                                 dtype=numpy.uint16)
            ds.PixelData = pixels.tobytes()
            ds.save_as(os.path.join(folder, "im%03d.dcm" % instance), write_like_original=False)


def write_mosaic(folder, spec, corners, normal):
    """Siemens mosaics: the tiles of one volume in a grid of `mosaic` x `mosaic`,
    the slice centres in the protocol text, the image position naming the
    corner of the whole mosaic as the scanner writes it."""
    rows, cols, n = spec["rows"], spec["cols"], len(corners)
    grid = spec["mosaic"]
    row, col, dx, dy = spec["row"], spec["col"], spec["dx"], spec["dy"]
    width, height = grid * cols, grid * rows
    centres = [[k[i] + (cols - 1) / 2 * dx * row[i] + (rows - 1) / 2 * dy * col[i] for i in range(3)]
               for k in corners]
    ipp = [corners[0][i] - (width - cols) / 2 * dx * row[i] - (height - rows) / 2 * dy * col[i]
           for i in range(3)]
    protocol = "### ASCCONV BEGIN ###\n"
    protocol += "sSliceArray.lSize                        = %d\n" % n
    for k, centre in enumerate(centres):
        for axis, v in zip(("dSag", "dCor", "dTra"), centre):
            protocol += "sSliceArray.asSlice[%d].sPosition.%s = %.9f\n" % (k, axis, v)
    protocol += "### ASCCONV END ###\n"
    # The read-out runs across the phase-encoding direction: its size is the
    # protocol's base resolution.
    phase = spec.get("phase") or "COL"
    readout = cols if phase == "COL" else rows
    acquisition = spec.get("acquisition")
    if acquisition is None:
        acquisition = [0, cols, rows, 0] if phase == "COL" else [rows, 0, 0, cols]
    protocol = protocol.replace("### ASCCONV END ###\n",
                                "sKSpace.lBaseResolution                 = %d\n### ASCCONV END ###\n"
                                % (spec.get("base") or readout))
    counted = spec.get("count", True)
    tags = [("NumberOfImagesInMosaic", "US", [str(n)])] if counted else []
    image_header = csa2(tags + [("SliceNormalVector", "FD", ["%.8f" % v for v in normal]),
                                ("ProtocolSliceNumber", "IS", ["0"])])
    series_header = csa2([("MrPhoenixProtocol", "UN", [protocol])])
    for t in range(spec.get("times", 1)):
        ds = base(spec, 500 + t, t + 1)
        ds.ImageType = ["ORIGINAL", "PRIMARY", "M", "ND", "MOSAIC"]
        ds.ImagePositionPatient = [number(v) for v in ipp]
        ds.SliceThickness = number(spec["thickness"])
        ds.AcquisitionTime = "1200%02d.000000" % (t * 10)
        if acquisition:
            ds.AcquisitionMatrix = acquisition
        ds.InPlanePhaseEncodingDirection = phase
        ds.Rows, ds.Columns = height, width
        ds.add_new(0x00190010, "LO", "SIEMENS MR HEADER")
        if counted:
            count_vr = spec.get("countvr") or "US"
            ds.add_new(0x0019100A, count_vr, n if count_vr == "US" else str(n))
        ds.add_new(0x00510010, "LO", "SIEMENS MR HEADER")
        ds.add_new(0x0051100B, "LO", "%dp*%d" % (rows, cols) if phase == "COL" else "%d*%dp" % (rows, cols))
        ds.add_new(0x00290010, "LO", "SIEMENS CSA HEADER")
        ds.add_new(0x00291010, "OB", image_header)
        ds.add_new(0x00291020, "OB", series_header)
        pixels = numpy.zeros((height, width), dtype=numpy.uint16)
        for s in range(n):
            top, left = (s // grid) * rows, (s % grid) * cols
            for r in range(rows):
                for c in range(cols):
                    pixels[top + r, left + c] = value(spec, s, t, r, c)
        ds.PixelData = pixels.tobytes()
        if spec.get("implicit"):
            ds.file_meta.TransferSyntaxUID = ImplicitVRLittleEndian
            ds.is_implicit_VR, ds.is_little_endian = True, True
        ds.save_as(os.path.join(folder, "mosaic%03d.dcm" % (t + 1)), write_like_original=False)


def peer(folder, work):
    import nibabel

    os.makedirs(work, exist_ok=True)
    for old in glob.glob(os.path.join(work, "*")):
        os.remove(old)
    done = subprocess.run(["dcm2niix", "-b", "n", "-z", "n", "-f", "peer", "-o", work, folder],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    written = sorted(glob.glob(os.path.join(work, "*.nii")))
    # A stack with a slice missing converts with a warning and a failed return.
    uneven = "Interslice distance varies" in done.stdout
    if (done.returncode != 0 and not uneven) or len(written) != 1:
        sys.exit("dcm2niix made %d files:\n%s" % (len(written), done.stdout))
    img = nibabel.load(written[0])
    data = numpy.asanyarray(img.dataobj)
    shape = list(data.shape) + [1] * (4 - data.ndim)
    # nibabel's affine points to the patient's right and front; DICOM's to the left and back.
    lps = numpy.diag([-1.0, -1.0, 1.0, 1.0]) @ img.affine
    print(" ".join(str(v) for v in shape))
    print(" ".join("%.9g" % v for v in lps.flatten()))
    print(" ".join(str(int(v)) for v in data.reshape(shape).flatten(order="F")))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "write":
        with open(sys.argv[3]) as f:
            write(sys.argv[2], json.load(f))
    elif len(sys.argv) == 4 and sys.argv[1] == "peer":
        peer(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
