@echo off
rem Runs the programs of this folder on the example data (examples\) and writes their files
rem into a new folder, example-output or the one named:  run-example.bat [FOLDER]
rem   FOLDER\tfactor   tfactor run on the CSV files with full names
rem   FOLDER\programs  the three programs on the short-name files; the answers to the
rem                    questions of each go into a file, one per line, which is then its
rem                    standard input, as README.md ("Scripting a run") describes
setlocal
set "here=%~dp0"
set "ex=%~dp0examples"
set "out=%~1"
if "%out%"=="" set "out=example-output"
if exist "%out%" (
  echo run-example: %out% exists already; remove it or name another folder
  exit /b 1
)
mkdir "%out%\programs"
if not exist "%out%\programs\" (
  echo run-example: cannot make the folder %out%
  exit /b 1
)

"%here%tfactor.exe" run --occurrences "%ex%\occurrences.csv" --locations "%ex%\locations.csv" --training "%ex%\training.csv" --nearest 60 --neighbours 30 --out "%out%\tfactor"
if errorlevel 1 goto failed

for %%f in (locations.txt training.txt occurrences.txt) do copy "%ex%\%%f" "%out%\programs" >nul
cd /d "%out%\programs"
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
exit /b 0

:failed
echo run-example: a program failed
exit /b 1
