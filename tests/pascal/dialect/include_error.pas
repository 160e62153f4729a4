program IncludeError;
{ A compile error in included text names that file and its line. }
begin
  WriteLn('not reached');
  {$I inc/bad.inc}
end.
