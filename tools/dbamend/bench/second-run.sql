-- The statements of a dbamend run on an up-to-date database, each followed by
-- a commit, for isql-fb beside the program in the benchmark (most of them
-- fail as the program expects: the object is there already).
SET AUTODDL OFF;

CREATE TABLE "QRLog" (
  "LogQRUID"       INTEGER NOT NULL,
  "LogStUID"       INTEGER,
  "StuInsUID"      VARCHAR(64) NOT NULL,
  "RemoteUID"      INTEGER NOT NULL,
  "LogUID"         INTEGER NOT NULL,
  "NumSeries"      INTEGER NOT NULL,
  "NumImages"      INTEGER NOT NULL,
  "RecSeries"      INTEGER,
  "RecImages"      INTEGER,
  "Start_datetime" VARCHAR(32) NOT NULL,
  "Status"         VARCHAR(16) NOT NULL,
  CONSTRAINT "PK_QRLog" PRIMARY KEY ("LogQRUID"),
  CONSTRAINT "FK_QRLog_Study" FOREIGN KEY ("LogStUID")
    REFERENCES "StudiesLog" ("LogStUID") ON DELETE CASCADE,
  CONSTRAINT "FK_QRLog_Remote" FOREIGN KEY ("RemoteUID")
    REFERENCES "RemoteEntities" ("uid"),
  CONSTRAINT "FK_QRLog_Log" FOREIGN KEY ("LogUID")
    REFERENCES "Log" ("LogUID")
);
COMMIT;
CREATE GENERATOR "LOGQRUID_NO";
COMMIT;
SET TERM ^ ;
CREATE TRIGGER "LOGQRUID_TRIG" FOR "QRLog" ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN NEW."LogQRUID" = GEN_ID("LOGQRUID_NO", 1); END^
COMMIT^
SET TERM ; ^
GRANT SELECT, INSERT, DELETE, UPDATE ON "QRLog" TO USER "DICOM";
COMMIT;
GRANT ALL ON "QRLog" TO USER "ROOT";
COMMIT;
GRANT USAGE ON GENERATOR "LOGQRUID_NO" TO TRIGGER "LOGQRUID_TRIG";
COMMIT;
CREATE TABLE "Types" (
  "TypeID"      INTEGER NOT NULL,
  "Description" VARCHAR(64) NOT NULL,
  CONSTRAINT "PK_Types" PRIMARY KEY ("TypeID"),
  CONSTRAINT "UQ_Types_Description" UNIQUE ("Description")
);
COMMIT;
INSERT INTO "Types" ("TypeID", "Description") VALUES (0, 'Unknown');
COMMIT;
CREATE GENERATOR "TYPESID_NO";
COMMIT;
SET TERM ^ ;
CREATE TRIGGER "TYPESID_TRIG" FOR "Types" ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN NEW."TypeID" = GEN_ID("TYPESID_NO", 1); END^
COMMIT^
SET TERM ; ^
INSERT INTO "Types" ("TypeID", "Description") VALUES (0, 'Structural');
COMMIT;
INSERT INTO "Types" ("TypeID", "Description") VALUES (0, 'DTI');
COMMIT;
INSERT INTO "Types" ("TypeID", "Description") VALUES (0, 'BOLD');
COMMIT;
INSERT INTO "Types" ("TypeID", "Description") VALUES (0, 'Other');
COMMIT;
INSERT INTO "Types" ("TypeID", "Description") VALUES (0, 'DSC');
COMMIT;
INSERT INTO "Types" ("TypeID", "Description") VALUES (0, 'DCE');
COMMIT;
GRANT SELECT, INSERT, DELETE, UPDATE ON "Types" TO USER "DICOM";
COMMIT;
GRANT ALL ON "Types" TO USER "ROOT";
COMMIT;
GRANT USAGE ON GENERATOR "TYPESID_NO" TO TRIGGER "TYPESID_TRIG";
COMMIT;
CREATE TABLE "TypeRecognition" (
  "trID"         INTEGER NOT NULL,
  "TypeID"       INTEGER NOT NULL,
  "SerDes"       VARCHAR(64) DEFAULT NULL,
  "ProNam"       VARCHAR(64) DEFAULT NULL,
  "TECount"      INTEGER,
  "DynScanCount" INTEGER,
  "SliceCount"   INTEGER,
  "Keyword"      VARCHAR(16) DEFAULT NULL,
  CONSTRAINT "PK_TypeRecognition" PRIMARY KEY ("trID"),
  CONSTRAINT "FK_TypeRecognition_Type" FOREIGN KEY ("TypeID")
    REFERENCES "Types" ("TypeID") ON DELETE CASCADE
);
COMMIT;
CREATE GENERATOR "TRID_NO";
COMMIT;
SET TERM ^ ;
CREATE TRIGGER "TRID_TRIG" FOR "TypeRecognition" ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN NEW."trID" = GEN_ID("TRID_NO", 1); END^
COMMIT^
SET TERM ; ^
SELECT FIRST 1 1 FROM "TypeRecognition";
GRANT SELECT, INSERT, DELETE, UPDATE ON "TypeRecognition" TO USER "DICOM";
COMMIT;
GRANT ALL ON "TypeRecognition" TO USER "ROOT";
COMMIT;
GRANT USAGE ON GENERATOR "TRID_NO" TO TRIGGER "TRID_TRIG";
COMMIT;
CREATE TABLE "DesignFile" (
  "DesignID"  INTEGER NOT NULL,
  "TypeID"    INTEGER NOT NULL,
  "DesignUID" VARCHAR(64) DEFAULT NULL,
  "Name"      VARCHAR(64) DEFAULT NULL,
  "SerDes"    VARCHAR(64) DEFAULT NULL,
  "ProNam"    VARCHAR(64) DEFAULT NULL,
  "RepTime"   FLOAT,
  "Volumes"   INTEGER,
  "Slices"    INTEGER,
  "Keyword"   VARCHAR(16) DEFAULT NULL,
  "Path"      VARCHAR(255) NOT NULL,          -- full path of the design file
  "PatNam"    VARCHAR(64) DEFAULT NULL,
  "PatID"     VARCHAR(64) DEFAULT NULL,
  "Date"      INTEGER,
  "Time"      INTEGER,
  CONSTRAINT "PK_DesignFile" PRIMARY KEY ("DesignID"),
  CONSTRAINT "FK_DesignFile_Type" FOREIGN KEY ("TypeID")
    REFERENCES "Types" ("TypeID") ON DELETE SET NULL
);
COMMIT;
ALTER TABLE "DesignFile" ADD "DesignUID" VARCHAR(64) DEFAULT NULL;
COMMIT;
CREATE GENERATOR "DESIGNID_NO";
COMMIT;
SET TERM ^ ;
CREATE TRIGGER "DESIGNID_TRIG" FOR "DesignFile" ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN NEW."DesignID" = GEN_ID("DESIGNID_NO", 1); END^
COMMIT^
SET TERM ; ^
GRANT SELECT, INSERT, DELETE, UPDATE ON "DesignFile" TO USER "DICOM";
COMMIT;
GRANT ALL ON "DesignFile" TO USER "ROOT";
COMMIT;
GRANT USAGE ON GENERATOR "DESIGNID_NO" TO TRIGGER "DESIGNID_TRIG";
COMMIT;
SELECT "DesignID", "Path" FROM "DesignFile" WHERE "Path" CONTAINING 'Ambrelle';
COMMIT;
SELECT "TypeID" FROM "Types" WHERE "Description" = 'BOLD';
SELECT "DesignID" FROM "DesignFile" WHERE "DesignUID" = '4.123.7' OR "Path" = '/var/lib/Tessaro/Velmorane/BOLD_Designs/AuditoryTones.des';
SELECT "DesignID" FROM "DesignFile" WHERE "DesignUID" = '4.123.6' OR "Path" = '/var/lib/Tessaro/Velmorane/BOLD_Designs/GeneralLeftRight.des';
SELECT "DesignID" FROM "DesignFile" WHERE "DesignUID" = '4.123.5' OR "Path" = '/var/lib/Tessaro/Velmorane/BOLD_Designs/GeneralStartStop.des';
SELECT "DesignID" FROM "DesignFile" WHERE "DesignUID" = '4.123.4' OR "Path" = '/var/lib/Tessaro/Velmorane/BOLD_Designs/LanguageWordGeneration.des';
SELECT "DesignID" FROM "DesignFile" WHERE "DesignUID" = '4.123.2' OR "Path" = '/var/lib/Tessaro/Velmorane/BOLD_Designs/MotorFingerMovement.des';
SELECT "DesignID" FROM "DesignFile" WHERE "DesignUID" = '4.123.1' OR "Path" = '/var/lib/Tessaro/Velmorane/BOLD_Designs/MotorToeMovement.des';
SELECT "DesignID" FROM "DesignFile" WHERE "DesignUID" = '4.123.3' OR "Path" = '/var/lib/Tessaro/Velmorane/BOLD_Designs/MotorTongueMovement.des';
SELECT "DesignID" FROM "DesignFile" WHERE "DesignUID" = '4.123.8' OR "Path" = '/var/lib/Tessaro/Velmorane/BOLD_Designs/VisualCheckerBoard.des';
COMMIT;
CREATE TABLE "SeriesSettings" (
  "SerInsUID"    VARCHAR(64) NOT NULL,
  "IconFile"     VARCHAR(255) DEFAULT NULL,
  "TypeID"       INTEGER,
  "DesignID"     INTEGER,
  "TECount"      INTEGER,
  "DynScanCount" INTEGER,
  "SliceCount"   INTEGER,
  CONSTRAINT "PK_SeriesSettings" PRIMARY KEY ("SerInsUID"),
  CONSTRAINT "FK_SeriesSettings_Series" FOREIGN KEY ("SerInsUID")
    REFERENCES "SeriesLevel" ("SerInsUID") ON DELETE CASCADE,
  CONSTRAINT "FK_SeriesSettings_Type" FOREIGN KEY ("TypeID")
    REFERENCES "Types" ("TypeID") ON DELETE SET NULL,
  CONSTRAINT "FK_SeriesSettings_Design" FOREIGN KEY ("DesignID")
    REFERENCES "DesignFile" ("DesignID") ON DELETE SET NULL
);
COMMIT;
GRANT SELECT, INSERT, DELETE, UPDATE ON "SeriesSettings" TO USER "DICOM";
COMMIT;
GRANT ALL ON "SeriesSettings" TO USER "ROOT";
COMMIT;
ALTER TABLE "SeriesLevel" ADD "VolumeType" VARCHAR(16) DEFAULT NULL;
COMMIT;
ALTER TABLE "SeriesLevel" ADD "Manufacturer" VARCHAR(64) DEFAULT NULL;
COMMIT;
ALTER TABLE "DesignFile" ADD "PatNam" VARCHAR(16) DEFAULT NULL;
COMMIT;
DROP TRIGGER "PROJECTUID_TRIG";
COMMIT;
