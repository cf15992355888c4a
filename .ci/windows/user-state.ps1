# What of the user's account can be the program's, one line per entry: every file and folder under
# the user's folders, and every registry key and value under HKCU, whose name (for a value, or
# whose text) names the product, its company or its app id. Windows and the WebView2 Runtime keep
# records of their own that name the program too; those are allowed by name, each with its reason.
# Dot-sourced by install.ps1 and uninstall.ps1, and by tests/ci/windows-scripts.tests.ps1, which
# runs these functions on folders and a stand-in registry.
#Requires -Version 7

# "Talvo Pomodoro", "talvo-pomodoro", the app id "com.aster.talvo-pomodoro", the company "aster"
# (as a word: not "master" or "raster") and the publisher "Aster - Halvex Technology Incorporation".
$ProgramName = '(?i)talvo|halvex|(?<![a-z])aster(?![a-z])'

function Test-NamesProgram($Text) {
  if ($Text -is [string]) { return $Text -match $ProgramName }
  if ($Text -is [string[]]) { return @($Text -match $ProgramName).Count -gt 0 }
  $false
}

# The folders an install, the program or its web view can write in. Application data holds the
# local programs folder, the Start menu and the web view's profile.
function Get-UserFolders {
  @(
    $env:LOCALAPPDATA,
    $env:APPDATA,
    [Environment]::GetFolderPath('Desktop'),
    [Environment]::GetFolderPath('MyDocuments')
  )
}

# The entries that name the program, at any depth. Links and junctions are listed but not
# followed: they lead to folders listed elsewhere, or back up the tree.
function Get-FileEntries([string[]] $Folders) {
  $options = [System.IO.EnumerationOptions]@{
    IgnoreInaccessible = $true
    AttributesToSkip = [System.IO.FileAttributes]::None
  }
  $pending = [System.Collections.Generic.Stack[System.IO.DirectoryInfo]]::new()
  foreach ($folder in $Folders) {
    if ($folder -and (Test-Path -LiteralPath $folder -PathType Container)) { $pending.Push([System.IO.DirectoryInfo]::new($folder)) }
  }
  while ($pending.Count -gt 0) {
    $folder = $pending.Pop()
    try {
      foreach ($entry in $folder.EnumerateFileSystemInfos('*', $options)) {
        if (Test-NamesProgram $entry.Name) { "file: $($entry.FullName)" }
        $isLink = $entry.Attributes -band [System.IO.FileAttributes]::ReparsePoint
        if ($entry -is [System.IO.DirectoryInfo] -and -not $isLink) { $pending.Push($entry) }
      }
    } catch [System.IO.DirectoryNotFoundException] {
      # A temporary folder, gone since its parent was read.
    }
  }
}

# The keys under $Root whose name names the program, and the values whose name or text does
# ("<key> -> <value name>"). $Root is a RegistryKey, or anything with its Name, GetSubKeyNames,
# OpenSubKey, GetValueNames and GetValue.
function Get-RegistryEntries($Root) {
  $pending = [System.Collections.Generic.Stack[object]]::new()
  $pending.Push($Root)
  while ($pending.Count -gt 0) {
    $key = $pending.Pop()
    try {
      foreach ($value in $key.GetValueNames()) {
        if ((Test-NamesProgram $value) -or (Test-NamesProgram $key.GetValue($value))) {
          "registry: $($key.Name) -> $(if ($value) { $value } else { '(default)' })"
        }
      }
      foreach ($name in $key.GetSubKeyNames()) {
        $subkey = $key.OpenSubKey($name)
        # Gone since its parent was read.
        if (-not $subkey) { continue }
        if (Test-NamesProgram $name) { "registry: $($subkey.Name)" }
        $pending.Push($subkey)
      }
    } catch {
      # A key the user may not read is no install's: said, and passed over.
      Write-Warning "cannot read $($key.Name): $_"
    } finally {
      if ($key -is [System.IDisposable] -and -not [object]::ReferenceEquals($key, $Root)) { $key.Dispose() }
    }
  }
}

function Get-UserState($Folders = (Get-UserFolders), $Registry = [Microsoft.Win32.Registry]::CurrentUser) {
  @(Get-FileEntries $Folders) + @(Get-RegistryEntries $Registry) | Sort-Object -Unique
}

# The listing kept from before the install to after the uninstall; an empty one too.
function Save-UserState([string] $Path, [string[]] $Entries) {
  Set-Content -LiteralPath $Path -Value @($Entries)
}
function Read-UserState([string] $Path) {
  @(Get-Content -LiteralPath $Path)
}

# New entries that name the program without being its own, each with the reason it may stay.
function Get-AllowedEntries {
  $user = 'registry: HKEY_CURRENT_USER'
  @(
    @{ Entry = "file: $(Join-Path $env:LOCALAPPDATA 'com.aster.talvo-pomodoro')"; Why = "the web view's profile, which stays by design" }
    @{ Entry = "file: $(Join-Path $env:LOCALAPPDATA 'D3DSCache')"; Why = "the graphics driver's shader cache" }
    @{ Entry = "$user\Software\Microsoft\EdgeWebView"; Why = "the WebView2 Runtime's own settings" }
    @{ Entry = "$user\Software\Microsoft\EdgeUpdate"; Why = "the WebView2 Runtime's updater" }
    @{ Entry = "$user\Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags"; Why = "Windows's record of programs that ran" }
    @{ Entry = "$user\Control Panel\NotifyIconSettings"; Why = "the taskbar's record of tray icons" }
    @{ Entry = "$user\Software\Classes\Local Settings\Software\Microsoft\Windows\Shell\MuiCache"; Why = "the shell's cache of program names" }
    @{ Entry = "$user\Software\Microsoft\Windows\CurrentVersion\Explorer\FeatureUsage"; Why = "the taskbar's record of programs used" }
    @{ Entry = "$user\Software\Microsoft\Windows\CurrentVersion\Search\JumplistData"; Why = "the shell's record of app ids started" }
    @{ Entry = "$user\Software\Microsoft\Windows\CurrentVersion\UFH\SHC"; Why = "the shell's record of shortcuts made" }
    @{ Entry = "$user\System\GameConfigStore"; Why = "the game bar's record of programs that drew with Direct3D" }
  ) | ForEach-Object { [pscustomobject]$_ }
}

# Whether $Line is $Entry or lies under it: a file or key inside it, or a value of it.
function Test-Under([string] $Line, [string] $Entry) {
  if (-not $Line.StartsWith($Entry, [StringComparison]::OrdinalIgnoreCase)) { return $false }
  $rest = $Line.Substring($Entry.Length)
  $rest -eq '' -or $rest[0] -in '\', '/' -or $rest.StartsWith(' -> ')
}

# The entries of $After that $Before lacks: Allowed, each with its reason, and Left, the rest.
function Compare-UserState([string[]] $Before, [string[]] $After, $Allowed) {
  $known = [System.Collections.Generic.HashSet[string]]::new([StringComparer]::OrdinalIgnoreCase)
  foreach ($line in $Before) { if ($line) { [void]$known.Add($line) } }
  $result = [pscustomobject]@{ Allowed = @(); Left = @() }
  foreach ($line in $After) {
    if (-not $line -or $known.Contains($line)) { continue }
    $rule = @($Allowed | Where-Object { Test-Under $line $_.Entry })[0]
    if ($rule) { $result.Allowed += "$line ($($rule.Why))" } else { $result.Left += $line }
  }
  $result
}

# The installer the Debian job built, in the artifact's folder.
function Get-Installer([string] $Artifact) {
  $msi = Get-ChildItem $Artifact -Filter 'talvo-pomodoro-*-x64.msi' | Select-Object -First 1
  if (-not $msi) { throw "no installer in $Artifact" }
  $msi.FullName
}

# msiexec without a window, waited for; its log beside the artifact's files.
function Invoke-Msiexec([string] $Verb, [string] $Msi, [string] $Log) {
  $process = Start-Process msiexec.exe -Wait -PassThru -ArgumentList @($Verb, "`"$Msi`"", '/qn', '/l*v', "`"$Log`"")
  if ($process.ExitCode -ne 0) {
    Get-Content $Log -Tail 40 -ErrorAction SilentlyContinue
    throw "msiexec $Verb ended with exit code $($process.ExitCode)"
  }
}
