@echo off
rem Double-click: turns STATIONS.DB of this folder into STATIONS.xlsx, the
rem station table as a workbook for Excel or another spreadsheet program.
cd /d "%~dp0"
"%~dp0stationedit.exe" export STATIONS.xlsx
if errorlevel 1 (
  echo.
  echo Nothing was exported: see the message above.
) else (
  echo.
  echo Open STATIONS.xlsx, edit it, save it as .xlsx, close it, then
  echo double-click "Import from Excel".
)
echo.
pause
