@echo off
rem Double-click: puts back the STATIONS.DB of this folder that the last
rem import replaced (STATIONS.history keeps it), and shows what that
rem changes. Double-clicked again, it puts back what it undid.
cd /d "%~dp0"
"%~dp0stationedit.exe" undo
if errorlevel 1 (
  echo.
  echo STATIONS.DB was not changed: see the message above.
) else (
  echo.
  echo To put back what this undid, double-click "Undo last import" again.
)
echo.
pause
