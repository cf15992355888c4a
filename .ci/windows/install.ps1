# Installs the program from the artifact's MSI for this user, without a prompt, checks where it
# went, and records beforehand what of the user's account can be the program's, for
# uninstall.ps1. Gives the installed program's path as the step's output "program".
param([Parameter(Mandatory)] [string] $Artifact, [Parameter(Mandatory)] [string] $Record)
$ErrorActionPreference = 'Stop'
. "$PSScriptRoot/user-state.ps1"

$msi = Get-Installer $Artifact
$before = @(Get-UserState)
Save-UserState $Record $before
Invoke-Msiexec '/i' $msi (Join-Path $Artifact 'install.log')

$folder = Join-Path $env:LOCALAPPDATA 'Programs\Talvo Pomodoro'
foreach ($file in 'talvo-pomodoro.exe', 'WebView2Loader.dll', 'LICENSE.txt') {
  if (-not (Test-Path (Join-Path $folder $file))) { throw "the install left no $file in $folder" }
}
$shortcut = Join-Path ([Environment]::GetFolderPath('Programs')) 'Talvo Pomodoro.lnk'
if (-not (Test-Path $shortcut)) { throw "the install made no Start-menu shortcut at $shortcut" }
"installed in $folder, with $shortcut"

# The leftovers check can only find what this listing sees: it must see the install.
$installed = (Compare-UserState $before @(Get-UserState) @()).Left
"the install's entries:"
$installed | ForEach-Object { "  $_" }
foreach ($expected in "file: $folder", "file: $shortcut") {
  if ($installed -notcontains $expected) { throw "the listing of the user's account does not see $expected" }
}
if (-not ($installed -like 'registry: *')) { throw "the listing of the user's account sees no registry entry of the install" }
"program=$(Join-Path $folder 'talvo-pomodoro.exe')" >> $env:GITHUB_OUTPUT
