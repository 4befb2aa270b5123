@echo off
rem Runs the programs of this folder on the example data (examples\) and writes their files
rem into a new folder, example-output or the one named:  run-example.bat [FOLDER]
rem   FOLDER\tfactor   tfactor run on the CSV files with full names
rem   FOLDER\prepared  tfactor prepare on the example download (examples\records.tsv)
rem   FOLDER\programs  the three programs on the short-name files; the answers to the
rem                    questions of each go into a file, one per line, which is then its
rem                    standard input
rem The programs are found beside this script, wherever it is started from. Started from
rem Explorer (a double click), it waits for a key at the end, so that its window stays open.
setlocal
set "here=%~dp0"
set "ex=%~dp0examples"
set "out=%~1"
if "%out%"=="" set "out=example-output"

rem Explorer runs a script as  cmd /c ""...\run-example.bat" "  and closes the window after.
set "explorer="
if not "%~1"=="" goto started
setlocal enabledelayedexpansion
set "line=!cmdcmdline!"
if /i not "!line:/c =!"=="!line!" (endlocal & set "explorer=1") else endlocal
:started

if not exist "%here%tfactor.exe" (
  echo run-example: tfactor.exe is not beside this script, in %here%
  echo   Unpack the whole zip first ^(in Explorer: right-click it, Extract All^), then start
  echo   run-example.bat in the unpacked folder, where tfactor.exe and examples\ are.
  goto fail
)
if not exist "%ex%\occurrences.csv" (
  echo run-example: the example data are not in %ex%
  goto fail
)
if exist "%out%" (
  echo run-example: %out% exists already; remove it or name another folder
  goto fail
)
mkdir "%out%\programs" 2>nul
if not exist "%out%\programs\" (
  echo run-example: cannot make the folder %out%
  goto fail
)
rem The full path of the output folder, for the cleaning up after a failure.
for %%i in ("%out%") do set "outfull=%%~fi"

"%here%tfactor.exe" run --occurrences "%ex%\occurrences.csv" --locations "%ex%\locations.csv" --training "%ex%\training.csv" --nearest 60 --neighbours 30 --out "%out%\tfactor"
if errorlevel 1 goto failed
"%here%tfactor.exe" prepare --records "%ex%\records.tsv" --cell 10km --periods 1985:2024:5 --out "%out%\prepared"
if errorlevel 1 goto failed

for %%f in (locations.txt training.txt occurrences.txt) do copy "%ex%\%%f" "%out%\programs" >nul
pushd "%out%\programs"
rem quendira: location file, distance file, number of neighbours, Return at the closing pause.
>quendira.answers echo locations.txt
>>quendira.answers echo distances.txt
>>quendira.answers echo 60
>>quendira.answers echo.
"%here%quendira.exe" <quendira.answers >quendira.console
if errorlevel 1 goto failed
rem toribald: training file, distance file, similarity file, weight file, neighbours, Return.
>toribald.answers echo training.txt
>>toribald.answers echo distances.txt
>>toribald.answers echo similarity.txt
>>toribald.answers echo weights.txt
>>toribald.answers echo 30
>>toribald.answers echo.
"%here%toribald.exe" <toribald.answers >toribald.console
if errorlevel 1 goto failed
rem velmoran: log, occurrences, weights, no exclusions (an empty line), sample stats, rescaled
rem frequencies, trends, default target phi, default benchmark limit, Return.
>velmoran.answers echo trend.log
>>velmoran.answers echo occurrences.txt
>>velmoran.answers echo weights.txt
>>velmoran.answers echo.
>>velmoran.answers echo samples.txt
>>velmoran.answers echo frequencies.txt
>>velmoran.answers echo trends.txt
>>velmoran.answers echo.
>>velmoran.answers echo.
>>velmoran.answers echo.
"%here%velmoran.exe" <velmoran.answers >velmoran.console
if errorlevel 1 goto failed

echo.
echo The three programs ran on the short-name files of the example. Files in %CD%:
dir /b *.txt *.log
popd
echo.
echo The example ran. Its results are in %outfull%:
echo   tfactor\report.html   the report of the run (open it in a web browser)
echo   prepared\             the example download prepared into cells and periods
if defined explorer pause
exit /b 0

:failed
popd 2>nul
echo run-example: a program failed; %outfull% is removed again
rmdir /s /q "%outfull%" 2>nul
:fail
if defined explorer pause
exit /b 1
