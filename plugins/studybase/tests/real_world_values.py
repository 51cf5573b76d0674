# The values of stored images as a reader that knows nothing of the
# program finds them: pydicom's stored values through the first item of
# the Real World Value Mapping Sequence. One line per file:
#   <path>|<unit code value>^<scheme>^<meaning>|<value> <value> ...
# or "<path>|none|" when the file has no mapping.
import sys

import pydicom

for path in sys.argv[1:]:
    ds = pydicom.dcmread(path)
    seq = ds.get("RealWorldValueMappingSequence")
    if not seq:
        print(path + "|none|")
        continue
    item = seq[0]
    unit = item.MeasurementUnitsCodeSequence[0]
    first = item.RealWorldValueFirstValueMapped
    last = item.RealWorldValueLastValueMapped
    slope = float(item.RealWorldValueSlope)
    intercept = float(item.RealWorldValueIntercept)
    values = []
    for s in ds.pixel_array.ravel().tolist():
        values.append(repr(s * slope + intercept) if first <= s <= last else "nan")
    print("%s|%s^%s^%s|%s" % (path, unit.CodeValue, unit.CodingSchemeDesignator, unit.CodeMeaning,
                              " ".join(values)))
sys.stdout.flush()
