@echo off
rem Double-click: checks STATIONS.xlsx of this folder, shows what it would
rem change in STATIONS.DB and, when you answer Y, turns it into a new
rem STATIONS.DB. The STATIONS.DB it replaces is kept in STATIONS.history.
cd /d "%~dp0"
"%~dp0stationedit.exe" check STATIONS.xlsx
if errorlevel 2 (
  echo.
  echo STATIONS.DB was not changed. Correct STATIONS.xlsx as said above,
  echo save it, close it, then double-click "Import from Excel" again.
  echo.
  pause
  exit /b 1
)
echo.
"%~dp0stationedit.exe" diff STATIONS.xlsx
if errorlevel 2 (
  echo.
  echo STATIONS.DB was not changed: see the message above.
  echo.
  pause
  exit /b 1
)
if not errorlevel 1 (
  echo.
  echo STATIONS.DB holds these stations already: there is nothing to import.
  echo.
  pause
  exit /b 0
)
echo.
set answer=
set /p answer=Import these changes into STATIONS.DB? [Y/N] 
if /i not "%answer%"=="Y" (
  echo.
  echo STATIONS.DB was not changed.
  echo.
  pause
  exit /b 1
)
echo.
"%~dp0stationedit.exe" import STATIONS.xlsx
if errorlevel 1 (
  echo.
  echo STATIONS.DB was not changed: see the message above.
) else (
  echo.
  echo STATIONS.DB now holds the stations of STATIONS.xlsx. The one it
  echo replaced is kept in STATIONS.history: to undo this import,
  echo double-click "Undo last import".
)
echo.
pause
