-- The statements of dbamend's frame steps on an older database, each unit
-- followed by a commit, for isql-fb beside the program in the benchmark: the
-- frame table and its rights, the copy of the frame values, the drop of the
-- image table's frame columns, the image triggers replaced, the frame
-- recount and the clean-up of frames without their image.
SET AUTODDL OFF;

CREATE TABLE "ImageFrame" (
  "SOPInsUID"      VARCHAR(64) NOT NULL,
  "FrameNum"       INTEGER NOT NULL,
  "SamPerPix" INTEGER NOT NULL,
  "PhoInt" VARCHAR(16) NOT NULL,
  "Row" INTEGER NOT NULL,
  "Col" INTEGER NOT NULL,
  "BitAll" INTEGER NOT NULL,
  "BitSto" INTEGER NOT NULL,
  "PixRep" INTEGER NOT NULL,
  "PatOri" VARCHAR(64) DEFAULT NULL,
  "ImageType" VARCHAR(255),
  "AcqDat" INTEGER,
  "ContentDate" INTEGER,
  "AcqTim" FLOAT,
  "ContentTime" FLOAT,
  "AcqNum" INTEGER,
  "Echo" INTEGER,
  "SliceThickness" FLOAT,
  "ImaPosx" FLOAT,
  "ImaPosy" FLOAT,
  "ImaPosz" FLOAT,
  "ImaOriRx" FLOAT,
  "ImaOriRy" FLOAT,
  "ImaOriRz" FLOAT,
  "ImaOriCx" FLOAT,
  "ImaOriCy" FLOAT,
  "ImaOriCz" FLOAT,
  "DiffGradDirx" FLOAT,
  "DiffGradDiry" FLOAT,
  "DiffGradDirz" FLOAT,
  "bValue" INTEGER,
  "SliceLoc" FLOAT,
  "PixelSpacingR" FLOAT,
  "PixelSpacingC" FLOAT,
  CONSTRAINT "PK_ImageFrame" PRIMARY KEY ("SOPInsUID", "FrameNum"),
  CONSTRAINT "FK_ImageFrame_Image" FOREIGN KEY ("SOPInsUID")
    REFERENCES "ImageLevel" ("SOPInsUID") ON DELETE CASCADE
);
COMMIT;

GRANT SELECT, INSERT, DELETE, UPDATE ON "ImageFrame" TO USER "DICOM";
GRANT ALL ON "ImageFrame" TO USER "ROOT";
COMMIT;

INSERT INTO "ImageFrame" ("SOPInsUID", "FrameNum", "SamPerPix", "PhoInt", "Row", "Col", "BitAll", "BitSto", "PixRep", "PatOri", "ImageType", "AcqDat", "ContentDate", "AcqTim", "ContentTime", "AcqNum", "Echo", "SliceThickness", "ImaPosx", "ImaPosy", "ImaPosz", "ImaOriRx", "ImaOriRy", "ImaOriRz", "ImaOriCx", "ImaOriCy", "ImaOriCz", "DiffGradDirx", "DiffGradDiry", "DiffGradDirz", "bValue", "SliceLoc", "PixelSpacingR", "PixelSpacingC")
SELECT "SOPInsUID", "ImaNum", "SamPerPix", "PhoInt", "Row", "Col", "BitAll", "BitSto", "PixRep", "PatOri", "ImageType", "AcqDat", "ContentDate", "AcqTim", "ContentTime", "AcqNum", "Echo", "SliceThickness", "ImaPosx", "ImaPosy", "ImaPosz", "ImaOriRx", "ImaOriRy", "ImaOriRz", "ImaOriCx", "ImaOriCy", "ImaOriCz", "DiffGradDirx", "DiffGradDiry", "DiffGradDirz", "bValue", "SliceLoc", "PixelSpacingR", "PixelSpacingC" FROM "ImageLevel";
COMMIT;

ALTER TABLE "ImageLevel"
  DROP "SamPerPix",
  DROP "PhoInt",
  DROP "Row",
  DROP "Col",
  DROP "BitAll",
  DROP "BitSto",
  DROP "PixRep",
  DROP "PatOri",
  DROP "ImageType",
  DROP "AcqDat",
  DROP "ContentDate",
  DROP "AcqTim",
  DROP "ContentTime",
  DROP "AcqNum",
  DROP "Echo",
  DROP "SliceThickness",
  DROP "ImaPosx",
  DROP "ImaPosy",
  DROP "ImaPosz",
  DROP "ImaOriRx",
  DROP "ImaOriRy",
  DROP "ImaOriRz",
  DROP "ImaOriCx",
  DROP "ImaOriCy",
  DROP "ImaOriCz",
  DROP "DiffGradDirx",
  DROP "DiffGradDiry",
  DROP "DiffGradDirz",
  DROP "bValue",
  DROP "SliceLoc",
  DROP "PixelSpacingR",
  DROP "PixelSpacingC";
COMMIT;

DROP TRIGGER "IMAGE_INSERT";
COMMIT;
DROP TRIGGER "IMAGE_DELETE";
COMMIT;

SET TERM ^ ;
CREATE TRIGGER "IMAGE_INSERT" FOR "ImageLevel" ACTIVE AFTER INSERT POSITION 0 AS
BEGIN
  UPDATE "SeriesLevel" SET "NumSerRelIma" = "NumSerRelIma" + NEW."NumOfFrames"
   WHERE "SerInsUID" = NEW."SerParent";
END^
COMMIT^
CREATE TRIGGER "IMAGE_DELETE" FOR "ImageLevel" ACTIVE BEFORE DELETE POSITION 0 AS
BEGIN
  UPDATE "SeriesLevel" SET "NumSerRelIma" = "NumSerRelIma" - OLD."NumOfFrames"
   WHERE "SerInsUID" = OLD."SerParent";
END^
COMMIT^
SET TERM ; ^

UPDATE "SeriesLevel" s SET "NumSerRelIma" = (SELECT COALESCE(SUM(i."NumOfFrames"), 0)
  FROM "ImageLevel" i WHERE i."SerParent" = s."SerInsUID");
COMMIT;

DELETE FROM "ImageFrame" f
 WHERE NOT EXISTS (SELECT 1 FROM "ImageLevel" i WHERE i."SOPInsUID" = f."SOPInsUID");
COMMIT;
