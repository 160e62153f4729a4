program CompileError;
var
  i: Integer;
begin
  i := 1;
  i := 'text';
end.
