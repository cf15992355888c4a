# Uninstalls the program with the artifact's MSI, without a prompt, and checks that nothing new in
# the user's account names the program but what Windows and the WebView2 Runtime keep of their own
# and the web view's profile, which the README says stays (user-state.ps1).
param([Parameter(Mandatory)] [string] $Artifact, [Parameter(Mandatory)] [string] $Record)
$ErrorActionPreference = 'Stop'
. "$PSScriptRoot/user-state.ps1"

# The scenario ends the program from its tray; one still running would hold its files.
$running = Get-Process talvo-pomodoro -ErrorAction SilentlyContinue
if ($running) { $running | Stop-Process -Force; Start-Sleep -Seconds 2 }

Invoke-Msiexec '/x' (Get-Installer $Artifact) (Join-Path $Artifact 'uninstall.log')

$state = Compare-UserState (Read-UserState $Record) @(Get-UserState) (Get-AllowedEntries)
$state.Allowed | ForEach-Object { "stays, not the program's own: $_" }
if ($state.Left.Count -gt 0) { throw "the uninstall left behind:`n$($state.Left -join "`n")" }
if ($running) { throw 'the program was still running after the scenario' }
'nothing else is left'
