@echo off
rem Double-click: shows what STATIONS.xlsx of this folder holds that W warns
rem of and what it would change in STATIONS.DB and, when you answer Y, turns
rem it into a new STATIONS.DB. The STATIONS.DB it replaces is kept in
rem STATIONS.history.
cd /d "%~dp0"
if not exist STATIONS.xlsx (
  echo.
  echo There is no STATIONS.xlsx in this folder yet: double-click
  echo "Export to Excel" first, edit and save the workbook it makes, close
  echo it, then double-click "Import from Excel".
  echo.
  pause
  exit /b 1
)
"%~dp0stationedit.exe" import --confirm STATIONS.xlsx
if errorlevel 2 (
  echo.
  echo STATIONS.DB was not changed. Do what the lines above say; once
  echo STATIONS.xlsx is saved and closed, double-click "Import from Excel"
  echo again.
  echo.
  pause
  exit /b 1
)
if errorlevel 1 (
  echo.
  pause
  exit /b 1
)
echo.
echo STATIONS.DB now holds the stations of STATIONS.xlsx. The one it
echo replaced is kept in STATIONS.history: to undo this import,
echo double-click "Undo last import".
echo.
pause
