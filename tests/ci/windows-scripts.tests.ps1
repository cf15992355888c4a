# The hosted CI's PowerShell, as far as it runs without Windows: every .ps1 of the checkout parses,
# and the leftovers check (.ci/windows/user-state.ps1) runs on folders made here and on a stand-in
# for the registry. Prints one line per case and "N passed, M failed".
#   pwsh -NoProfile -File tests/ci/windows-scripts.tests.ps1
$ErrorActionPreference = 'Stop'
$root = (Resolve-Path "$PSScriptRoot/../..").Path
. "$root/.ci/windows/user-state.ps1"

$script:passed = 0
$script:failed = 0
function Test-Case([string] $Name, [scriptblock] $Body) {
  try {
    & $Body
    $script:passed += 1
    "PASS $Name"
  } catch {
    $script:failed += 1
    "FAIL $Name`: $_"
  }
}
function Assert-Equal($Expected, $Actual, [string] $What) {
  $want = @($Expected) -join "`n"
  $got = @($Actual) -join "`n"
  if ($want -ne $got) { throw "$What`: expected`n$want`ngot`n$got" }
}

# A registry key as the checks read one: made from lines "<key path>" and "<key path> -> <value
# name> = <text>", under HKEY_CURRENT_USER.
class StandInKey {
  [string] $Name
  [System.Collections.Specialized.OrderedDictionary] $Values = [ordered]@{}
  [System.Collections.Specialized.OrderedDictionary] $SubKeys = [ordered]@{}
  StandInKey([string] $name) { $this.Name = $name }
  [string[]] GetSubKeyNames() { return @($this.SubKeys.Keys) }
  [object] OpenSubKey([string] $name) { return $this.SubKeys[$name] }
  [string[]] GetValueNames() { return @($this.Values.Keys) }
  [object] GetValue([string] $name) { return $this.Values[$name] }
}
function New-StandInRegistry([string[]] $Listing) {
  $top = [StandInKey]::new('HKEY_CURRENT_USER')
  foreach ($line in $Listing) {
    $path, $value = $line -split ' -> ', 2
    $key = $top
    foreach ($part in $path -split '\\') {
      if (-not $key.SubKeys.Contains($part)) { $key.SubKeys[$part] = [StandInKey]::new("$($key.Name)\$part") }
      $key = $key.SubKeys[$part]
    }
    if ($value) {
      $name, $text = $value -split ' = ', 2
      $key.Values[$(if ($name -eq '(default)') { '' } else { $name })] = $text
    }
  }
  $top
}
function New-Files([string] $Under, [string[]] $Paths) {
  foreach ($path in $Paths) { New-Item -ItemType File -Force -Path (Join-Path $Under $path) | Out-Null }
}

Test-Case 'every PowerShell file of the checkout parses' {
  $files = @(git -C $root ls-files '*.ps1')
  if ($LASTEXITCODE -ne 0 -or $files.Count -eq 0) { throw 'git lists no PowerShell file' }
  $broken = foreach ($file in $files) {
    $errors = $null
    [System.Management.Automation.Language.Parser]::ParseFile((Join-Path $root $file), [ref] $null, [ref] $errors) | Out-Null
    if ($errors) { "$file`: $($errors -join '; ')" }
  }
  Assert-Equal @() $broken 'files that do not parse'
}

# The user's account before the install: entries of other programs, some of whose names hold the
# company's name inside a word.
$home_ = Join-Path ([System.IO.Path]::GetTempPath()) "talvo-user-state-$PID"
$env:LOCALAPPDATA = Join-Path $home_ 'Local'
$env:APPDATA = Join-Path $home_ 'Roaming'
$startMenu = 'Microsoft/Windows/Start Menu/Programs'
$before = @(
  'Local/npm-cache/_logs/debug-0.log', 'Local/Raster Tools/settings.ini', 'Roaming/master.txt',
  "Roaming/$startMenu/Other Program.lnk"
)
$registryBefore = @(
  'Software/Microsoft/Windows/CurrentVersion/Run -> OneDrive = C:\OneDrive.exe',
  'Software/Masterpiece/Setting -> (default) = on'
) -replace '/', '\'
# What Windows, the runtime and the web view write while the program runs, and keep.
$runtime = @('Local/com.aster.talvo-pomodoro/EBWebView/Default/Preferences')
$registryRuntime = @(
  'Software/Microsoft/EdgeWebView/Usage -> talvo-pomodoro.exe = 1',
  'Control Panel/NotifyIconSettings/8231 -> ExecutablePath = C:\Users\u\AppData\Local\Programs\Talvo Pomodoro\talvo-pomodoro.exe',
  'Software/Microsoft/Windows NT/CurrentVersion/AppCompatFlags/Compatibility Assistant/Store -> C:\Programs\Talvo Pomodoro\talvo-pomodoro.exe = x',
  'Software/Other Program/Recent -> last = C:\document.txt'
) -replace '/', '\'

function Get-StateOf([string[]] $Files, [string[]] $Keys) {
  if (Test-Path $home_) { Remove-Item -Recurse -Force $home_ }
  New-Files $home_ $Files
  Get-UserState -Folders $env:LOCALAPPDATA, $env:APPDATA -Registry (New-StandInRegistry $Keys)
}
$recorded = Get-StateOf $before $registryBefore
# An entry's line: a file or folder under the stand-in home ('/' between names), or a registry key
# or value under HKCU.
function Get-Line([string] $Entry) {
  if ($Entry -match '^(Local|Roaming)/') { "file: $(Join-Path $home_ @($Entry -split '/'))" } else { "registry: HKEY_CURRENT_USER\$Entry" }
}

Test-Case "the account's listing names only what names the program" {
  Assert-Equal @() $recorded 'the listing before the install'
  $installed = Get-StateOf ($before + "Local/Programs/Talvo Pomodoro/talvo-pomodoro.exe", "Roaming/$startMenu/Talvo Pomodoro.lnk") (
    $registryBefore + 'Software\aster\Talvo Pomodoro -> Program = 1'
  )
  $expected = 'Local/Programs/Talvo Pomodoro', 'Local/Programs/Talvo Pomodoro/talvo-pomodoro.exe',
    "Roaming/$startMenu/Talvo Pomodoro.lnk", 'Software\aster', 'Software\aster\Talvo Pomodoro'
  Assert-Equal ($expected | ForEach-Object { Get-Line $_ } | Sort-Object) (
    (Compare-UserState $recorded $installed @()).Left | Sort-Object
  ) 'the install as listed'
}

Test-Case "a clean uninstall leaves only the runtime's and Windows's records and the web view's profile" {
  $after = Get-StateOf ($before + $runtime) ($registryBefore + $registryRuntime)
  $state = Compare-UserState $recorded $after (Get-AllowedEntries)
  Assert-Equal @() $state.Left 'left behind'
  Assert-Equal 4 $state.Allowed.Count "allowed entries ($($state.Allowed -join '; '))"
}

# Each case leaves one thing behind, and the check must name exactly that.
$leftovers = @(
  @{ Name = "a file in the program's folder"; File = 'Local/Programs/Talvo Pomodoro/talvo-pomodoro.exe'
     Left = 'Local/Programs/Talvo Pomodoro', 'Local/Programs/Talvo Pomodoro/talvo-pomodoro.exe' }
  @{ Name = 'the Start-menu shortcut'; File = "Roaming/$startMenu/Talvo Pomodoro.lnk"; Left = "Roaming/$startMenu/Talvo Pomodoro.lnk" }
  @{ Name = 'a crash dump of the program'; File = 'Local/CrashDumps/talvo-pomodoro.exe.4242.dmp'
     Left = 'Local/CrashDumps/talvo-pomodoro.exe.4242.dmp' }
  @{ Name = "a folder of the company's"; File = 'Roaming/Aster/state.json'; Left = 'Roaming/Aster' }
  @{ Name = "the company's key"; Key = 'Software\aster\Talvo Pomodoro -> Program = 1'
     Left = 'Software\aster', 'Software\aster\Talvo Pomodoro' }
  @{ Name = 'an uninstall entry'; Key = 'Software\Microsoft\Windows\CurrentVersion\Uninstall\{0D1B} -> DisplayName = Talvo Pomodoro'
     Left = 'Software\Microsoft\Windows\CurrentVersion\Uninstall\{0D1B} -> DisplayName' }
  @{ Name = 'a value named for the program'; Key = 'Software\Microsoft\Windows\CurrentVersion\Run -> TalvoPomodoro = C:\x.exe'
     Left = 'Software\Microsoft\Windows\CurrentVersion\Run -> TalvoPomodoro' }
  @{ Name = 'a value whose text names the program'; Key = 'Software\Classes\.pomodoro -> (default) = com.aster.talvo-pomodoro.timer'
     Left = 'Software\Classes\.pomodoro -> (default)' }
)
foreach ($case in $leftovers) {
  Test-Case "an uninstall that leaves $($case.Name) fails, naming it" {
    $after = Get-StateOf ($before + $runtime + @($case.File | Where-Object { $_ })) (
      $registryBefore + $registryRuntime + @($case.Key | Where-Object { $_ })
    )
    $left = (Compare-UserState $recorded $after (Get-AllowedEntries)).Left
    Assert-Equal ($case.Left | ForEach-Object { Get-Line $_ } | Sort-Object) ($left | Sort-Object) 'left behind'
  }
}

Test-Case 'an allowed entry covers what lies under it, not a sibling that starts alike' {
  $profile_ = "file: $(Join-Path $env:LOCALAPPDATA 'com.aster.talvo-pomodoro')"
  $allowed = @([pscustomobject]@{ Entry = $profile_; Why = 'profile' })
  $after = @($profile_, "$profile_$([System.IO.Path]::DirectorySeparatorChar)EBWebView", "$profile_-old")
  Assert-Equal @("$profile_-old") (Compare-UserState @() $after $allowed).Left 'left behind'
}

Test-Case 'the listing is kept from the install to the uninstall, an empty one too' {
  $record = Join-Path $home_ 'user-state-before.txt'
  foreach ($entries in @(), @('file: C:\a', 'registry: HKEY_CURRENT_USER\Software\aster')) {
    if (Test-Path $home_) { Remove-Item -Recurse -Force $home_ }
    New-Item -ItemType Directory $home_ | Out-Null
    Save-UserState $record $entries
    Assert-Equal $entries (Read-UserState $record) 'the listing read back'
  }
}

Test-Case 'the installer is found in the artifact, and its absence is said' {
  $artifact = Join-Path $home_ 'artifact'
  New-Files $artifact 'talvo-pomodoro-0.1.0-x64.msi', 'tests/core_tests.exe'
  Assert-Equal (Join-Path $artifact 'talvo-pomodoro-0.1.0-x64.msi') (Get-Installer $artifact) 'the installer'
  Remove-Item (Join-Path $artifact '*.msi')
  $message = try { Get-Installer $artifact } catch { "$_" }
  Assert-Equal "no installer in $artifact" $message 'without one'
}

Remove-Item -Recurse -Force $home_ -ErrorAction SilentlyContinue
"$script:passed passed, $script:failed failed"
if ($script:failed -gt 0) { exit 1 }
