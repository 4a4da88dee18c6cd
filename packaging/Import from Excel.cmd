@echo off
rem Double-click: checks STATIONS.xlsx of this folder and, when nothing in it
rem is refused, turns it into a new STATIONS.DB.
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
if errorlevel 1 (
  echo.
  echo The import will make the changes listed above. To stop, close this
  echo window now; to go on,
  pause
)
echo.
"%~dp0stationedit.exe" import STATIONS.xlsx
if errorlevel 1 (
  echo.
  echo STATIONS.DB was not changed: see the message above.
) else (
  echo.
  echo STATIONS.DB now holds the stations of STATIONS.xlsx.
)
echo.
pause
